// Databases opened by alias, with their workspaces, and transactions.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "CvDAO35.h"
#include "KBEPI32_Config.h"
#include "KBEPI32_Conversions.h"
#include "KBEPI32_Handles.h"
#include "KBEPI32_Log.h"
#include "KBEPI32_Session.h"
#include "KBEPI32_UserData.h"
#include "kbe/kbe.h"
#include "platform/wintypes.h"

namespace kbe {
namespace {

// ---- alias settings -------------------------------------------------------------

std::string setting(const TCfgPath* node, const char* name, const char* fallback) {
  // A value that is present but empty is returned as it is; the fallback applies only when the
  // name is absent.
  const TCfgValue* v = cfg::lookupValue(node, name);
  return v ? v->value : std::string(fallback);
}

// Only the text TRUE, in any letter case, counts as set; Yes, 1 or an absent value are all false.
bool flagSetting(const TCfgPath* node, const char* name) {
  return kh::win::ansiUpperString(setting(node, name, "False")) == "TRUE";
}

// A decimal (or "$" / "0x" hexadecimal) integer with an optional sign and
// leading blanks; false for anything else or a value outside 32 bits.
bool parseInteger(const std::string& text, std::int32_t& out) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // A single sign is accepted, and it comes before any hexadecimal prefix, so -$10 gives -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after blanks, sign or prefix, as in "0x" or "-", does not count as a number.
  if (i >= text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    // The limit is INT32_MAX + 1 so that 2147483648 can get through the loop and become INT32_MIN
    // when it is negative. Checking after each digit also keeps the value from overflowing 64
    // bits.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  if (negative) value = -value;
  // Without a minus sign, 2147483648 fails here; with one, it passes as -2147483648.
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

// An integer setting kept in 16 bits.
std::int16_t numberSetting(const TCfgPath* node, const char* name, const char* fallback, std::int32_t notANumber) {
  std::int32_t value = 0;
  // An unparsable value takes notANumber, which can differ from fallback: PREFETCH RESET EVERY
  // gives 25 when it is absent, but 100 when it is present and not a number.
  if (!parseInteger(setting(node, name, fallback), value)) value = notANumber;
  // Only the low 16 bits are kept: 70000 becomes 4464, and 65535 becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu));
}

// The settings of one alias as DbiOpenDatabase uses them; the flags default to false until
// readAliasSettings fills them.
struct AliasSettings {
  // CONNECT may carry the database password: overwritten when the settings go.
  ~AliasSettings() { explicit_bzero(connect.data(), connect.capacity()); }
  std::string path, userName, systemDb, connect;
  bool exclusive = false, readOnly = false, separateWorkspace = false;
  TDatabaseOptions options{};
};

// A null node is accepted: each lookup then finds nothing, and every setting takes its fallback.
AliasSettings readAliasSettings(const TCfgPath* node) {
  AliasSettings s;
  s.path = setting(node, "PATH", "");
  s.userName = setting(node, "USER NAME", "");
  // An empty USER NAME, whether present or absent, becomes Admin.
  if (s.userName.empty()) s.userName = "Admin";
  s.systemDb = setting(node, "SYSTEMDB", "");
  s.connect = setting(node, "CONNECT", "");
  s.exclusive = flagSetting(node, "EXCLUSIVE");
  s.readOnly = flagSetting(node, "READ ONLY");
  s.separateWorkspace = flagSetting(node, "SEPARATE WORKSPACE");
  TDatabaseOptions& o = s.options;
  o.prefetchThreshold = numberSetting(node, "PREFETCH THRESHOLD", "20", 20);
  o.prefetchResetInterval = numberSetting(node, "PREFETCH RESET EVERY", "25", 100);
  o.prefetchScale = numberSetting(node, "PREFETCH THRESHOLD SCALE", "100", 100);
  o.useDefaults = flagSetting(node, "USE DEFAULTS");
  o.useConstraints = flagSetting(node, "USE CONSTRAINTS");
  o.useZeroLength = flagSetting(node, "USE ALLOWZEROLENGTH");
  o.lockEdits = flagSetting(node, "LOCK EDITS");
  o.renamePrimary = flagSetting(node, "RENAME PRIMARY");
  o.showSystemFields = flagSetting(node, "SHOW GUIDS");
  o.disableRefresh = flagSetting(node, "DISABLE REFRESH");
  // seeChanges is on unless the alias sets DISABLE SEECHANGES to TRUE.
  o.seeChanges = !flagSetting(node, "DISABLE SEECHANGES");
  return s;
}

// A workspace of the session for user and password: a shared one already
// there, else a new one (listed unless separate). `created` tells which.
DAOWorkspace* acquireWorkspace(DAOLocalEngine* session, const std::string& user, const std::string& password,
                               bool separate, bool& created) {
  created = false;
  TEngineData* s = engineDataOf(session);
  if (!s) throw EInvalidCast();
  if (!separate) {
    // Walks the session's list of shared workspaces through each workspace's user data; a
    // workspace without data ends the walk. A match needs the same user name in any letter case
    // and exactly the same password.
    for (DAOWorkspace* ws = s->firstWorkspace; ws;) {
      TWorkspaceData* d = workspaceDataOf(ws);
      if (!d) break;
      if (!d->separate && kh::win::ansiEqualNoCase(d->userName, user) && d->password == password) return ws;
      ws = d->nextWorkspace;
    }
  }
  // The name is the session name, an underscore and the counter, so session S with counter 2 gives
  // S_2. The counter rises only after CreateWorkspace succeeds, so a failed attempt leaves its
  // number free for the next one.
  const std::string name = s->sessionName + "_" + std::to_string(s->workspaceCounter);
  auto ws = session->CreateWorkspace(conv::utf8Of(name), conv::utf8Of(user), conv::utf8Of(password),
                                     kh::Variant(std::int32_t{kh::dao::dbUseJet}));
  ++s->workspaceCounter;
  auto data = std::make_unique<TWorkspaceData>(user, password, separate);
  TWorkspaceData* d = data.get();
  // The user data is attached before the workspace is registered and listed, so each workspace the
  // walk above reaches has data.
  ws->SetUserData(std::move(data));
  registerHandle(ws.get(), HandleKind::Workspace);
  // A new shared workspace goes to the front of the list. Separate ones are never listed, so no
  // later open can share them.
  if (!separate) {
    d->nextWorkspace = s->firstWorkspace;
    s->firstWorkspace = ws.get();
  }
  created = true;
  // The caller takes the raw pointer, and the unique_ptr gives up ownership.
  return ws.release();
}

}  // namespace
}  // namespace kbe

using namespace kbe;

// ---- databases -------------------------------------------------------------------------------

KBE_API DBIResult DbiOpenDatabase(const char* alias, const char* dbType, std::uint32_t openMode,
                                  std::uint32_t shareMode, const char* password, std::uint16_t optionalFields,
                                  const FLDDesc* optionalDescs, const void* optionalValues, hDBIDb* db) {
  DAOLocalEngine* session = nullptr;
  try {
    // The session is fetched first; if that fails, the call answers NotSupported before any
    // argument is checked.
    session = currentSession();
  } catch (...) {
    convertCurrentFailure();
    return rc::NotSupported;
  }
  // An empty alias is answered like a null one.
  if (!alias || !*alias) return rc::UnknownDb;
  if (!db) return rc::InvalidParam;

  // Settings of the alias, and the session's system database.
  AliasSettings s;
  // `s` is declared outside the trap so the workspace and open steps below can use it. An unknown
  // alias gives a null node, so every setting takes its fallback.
  const DBIResult checked = trap([&]() -> DBIResult {
    cfg::reload();
    s = readAliasSettings(cfg::findNode(cfg::aliasPath(alias)));
    // openMode 1 and shareMode 1 can only turn the flags on; any other value keeps the alias's own
    // setting.
    if (openMode == 1) s.readOnly = true;
    if (shareMode == 1) s.exclusive = true;
    if (!s.systemDb.empty()) {
      // An engine that has made a workspace is initialised and keeps its
      // system database; only a fresh one takes the alias's.
      const TEngineData* data = engineDataOf(session);
      if (!data || data->workspaceCounter == 0) session->SetSystemDB(conv::utf8Of(s.systemDb));
      // An engine that keeps a different system database makes the open fail with InvalidAlias,
      // for example a second alias with another SYSTEMDB after a workspace was made.
      if (conv::ansiOf(session->GetSystemDB()) != s.systemDb) return rc::InvalidAlias;
    }
    return rc::OK;
  });
  if (checked != rc::OK) return checked;

  // Workspace.
  DAOWorkspace* ws = nullptr;
  bool created = false;
  try {
    // A null password is taken as empty, so it can match a shared workspace that was opened with
    // none.
    ws = acquireWorkspace(session, s.userName, password ? password : "", s.separateWorkspace, created);
  } catch (...) {
    convertCurrentFailure();
    return rc::InvalidAlias;
  }

  // Database.
  try {
    TWorkspaceData* wsData = workspaceDataOf(ws);
    if (!wsData) throw EInvalidCast();
    // The alias's CONNECT text goes to OpenDatabase as its connect argument.
    auto database = ws->OpenDatabase(conv::utf8Of(s.path), kh::Variant::fromBool(s.exclusive),
                                     kh::Variant::fromBool(s.readOnly), kh::Variant(conv::utf8Of(s.connect)));
    // The database gets its user data, joins its workspace's list and is registered before the
    // caller receives the handle; if anything throws before release, the unique_ptr frees the
    // wrapper.
    database->SetUserData(std::make_unique<TDatabaseData>(alias, s.options));
    wsData->addDatabase(database.get());
    registerHandle(database.get(), HandleKind::Database);
    *db = database.release();
    return rc::OK;
  } catch (...) {
    convertCurrentFailure();
    // A workspace made for this database alone goes with the failed open.
    if (created && s.separateWorkspace) {
      try {
        releaseWorkspace(ws);
      } catch (...) {
        convertCurrentFailure();
      }
    }
    return rc::UnknownDb;
  }
}

KBE_API DBIResult DbiCloseDatabase(hDBIDb* db) {
  // A null handle pointer or an unknown handle returns InvalidHandle.
  DAODatabase* database = db ? databaseFromHandle(*db) : nullptr;
  if (!database) return rc::InvalidHandle;
  return trap([&]() -> DBIResult {
    DAOWorkspace* ws = workspaceOf(database);
    TWorkspaceData* wsData = workspaceDataOf(ws);
    if (!wsData) throw EInvalidCast();
    // A separate workspace goes with its database; while cursors are still
    // registered with it, nothing is closed.
    const bool separate = wsData->separate;
    // *db is cleared only after destroyDatabase returns, and a separate workspace is released
    // after its database.
    if (separate) wsData->checkReleasable();
    destroyDatabase(database);
    *db = nullptr;
    if (separate) releaseWorkspace(ws);
    return rc::OK;
  });
}

// ---- transactions ------------------------------------------------------------------------------

KBE_API DBIResult DbiBeginTran(hDBIDb db, std::uint32_t isolation, hDBIXact* transaction) {
  DAODatabase* database = databaseFromHandle(db);
  // An unknown handle is answered here with NotSupported, not the InvalidHandle of
  // DbiCloseDatabase.
  if (!database) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    TWorkspaceData& ws = workspaceDataOfDatabase(database);
    // A database that reports no transaction support begins nothing and keeps its depth, yet the
    // call still returns OK.
    if (database->GetTransactions()) {
      database->BeginTrans();
      ++ws.transactionDepth;
      ws.notifyAll(tran::kBegin);
    }
    // The transaction handle is the database pointer itself.
    if (transaction) *transaction = database;
    return rc::OK;
  });
}

KBE_API DBIResult DbiEndTran(hDBIDb db, hDBIXact transaction, std::uint32_t endType) {
  // Any endType other than 2 commits, with dbForceOSFlush.
  constexpr std::uint32_t kRollback = 2;
  DAODatabase* database = databaseFromHandle(db);
  if (!database) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    TWorkspaceData& ws = workspaceDataOfDatabase(database);
    if (database->GetTransactions()) {
      if (endType == kRollback) database->Rollback();
      else database->CommitTrans(kh::dao::dbForceOSFlush);
      // The depth never goes below zero, so an extra end leaves it at 0.
      if (ws.transactionDepth > 0) --ws.transactionDepth;
      // Listeners hear the outcome after the depth has changed.
      ws.notifyAll(endType == kRollback ? tran::kRollback : tran::kCommit);
    }
    return rc::OK;
  });
}

KBE_API DBIResult DbiGetTranInfo(hDBIDb db, hDBIXact transaction, XInfo* info) {
  DAODatabase* database = databaseFromHandle(db);
  if (!database) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    const TWorkspaceData& ws = workspaceDataOfDatabase(database);
    if (info) {
      std::memset(info, 0, sizeof *info);
      // A depth above zero gives state 1, and uNests holds the low 16 bits of the depth.
      info->exState = ws.transactionDepth > 0 ? 1 : 0;
      info->eXIL = 0;
      info->uNests = static_cast<std::uint16_t>(static_cast<std::uint32_t>(ws.transactionDepth) & 0xFFFFu);
    }
    return rc::OK;
  });
}
