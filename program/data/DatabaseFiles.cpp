// Program-wide operations on password database files.
#include "DatabaseFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CvDAO35.h"
#include "data/DataAccess.h"
#include "DataSetSupport.h"

namespace {

using kh::Variant;

// New files made while this lives are readable by their owner only (the
// store creates the database file and its journals itself).
class OwnerOnlyFiles {
 public:
  // umask returns the mask it replaces, and the destructor puts that mask back, so only files
  // created during this object's scope lose their group and other permission bits, including the
  // files the store creates itself.
  OwnerOnlyFiles() noexcept : previous_(::umask(077)) {}
  ~OwnerOnlyFiles() { ::umask(previous_); }
  OwnerOnlyFiles(const OwnerOnlyFiles&) = delete;
  OwnerOnlyFiles& operator=(const OwnerOnlyFiles&) = delete;

 private:
  mode_t previous_;
};

// Column type codes handed to CreateField; kAutoIncrement is a field attribute and kTableRecordset
// the recordset type passed to OpenRecordset.
constexpr std::int32_t kBoolean = 1, kLong = 4, kDate = 8, kText = 10, kMemo = 12;
constexpr std::int32_t kAutoIncrement = 16;
constexpr std::int32_t kTableRecordset = 1;
constexpr std::int32_t kCascadeUpdateAndDelete = 4352;  // 256 + 4096

// One column to create. A zero size or zero attributes leave that setter uncalled, and
// allowZeroLength lets the column take an empty string.
struct FieldDef {
  const char* name;
  std::int32_t type;
  std::int32_t size;        // 0: the type's own
  std::int32_t attributes;  // 0: none set
  bool allowZeroLength;
};

// Every field is created and configured first and then appended in the order of `defs`; the vector
// owns each wrapper until its Append has run.
void appendFields(DAOTableDef& table, const std::vector<FieldDef>& defs) {
  const Variant& missing = DAOMissing();
  std::vector<std::unique_ptr<DAOField>> fields;
  for (const FieldDef& s : defs) {
    auto f = table.CreateField(Variant(s.name), Variant(s.type), missing);
    if (s.attributes) f->SetAttributes(s.attributes);
    if (s.size) f->SetSize(s.size);
    if (s.allowZeroLength) f->SetAllowZeroLength(kh::VARIANT_TRUE);
    fields.push_back(std::move(f));
  }
  for (auto& f : fields) table.GetFields()->Append(*f);
}

// One index to create: its name, whether it is the primary key, and its key fields in order.
struct IndexDef {
  const char* name;
  bool primary;
  std::vector<const char*> fields;
};

// The engine receives the master password in Windows-1252 inside a quoted
// parameter at each open: refuses one it could not hand back.
void checkEnginePassword(const QString& password) {
  // The converted text exists only to test that the conversion succeeds, and it sits under a
  // WipeOnExit guard so the copy of the password is not simply left behind; a double quote is
  // refused because the password travels inside a quoted parameter.
  std::string ansi;
  const keyhaven::data::WipeOnExit wipeAnsi(ansi);
  if (!keyhaven::data::toAnsi(password, ansi) || password.contains(QLatin1Char('"')))
    throw EDatabaseError(
        QStringLiteral("The master password may not contain a double quote or a character outside the Windows-1252 "
                       "character set"));
}

// Closes a descriptor when it goes out of scope.
class FileHandle {
 public:
  // Takes over the descriptor; a negative value means no file, which valid() reports and the
  // destructor skips.
  explicit FileHandle(int fd) noexcept : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Closes now; false when the close reported an error (a late write error).
  bool close() noexcept {
    const int fd = fd_;
    fd_ = -1;
    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time;
    // a handle that is already closed reports success.
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// write may take only part of the buffer, so the loop advances past what was written: for 65536
// bytes and a first write of 40000, 25536 remain for the next call. EINTR is retried, and a write
// that returns 0 counts as failure so the loop cannot spin without progress.
bool writeAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

// An fsync on the containing directory makes a rename within it durable; the result is false when
// the directory cannot be opened or synced.
bool syncDirectoryOf(const QString& path) {
  FileHandle dir(::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

// Builds the new file at `file` (which must not exist).
void buildDatabaseFile(const std::string& file, const QString& password, bool samples) {
  // The locale argument of CreateDatabase also carries the password, so the whole string is held
  // under a wipe guard.
  std::string locale = ";LANGID=0x0409;CP=1252;COUNTRY=0;pwd=" + password.toStdString();
  const keyhaven::data::WipeOnExit wipeLocale(locale);
  const Variant& missing = DAOMissing();

  // 1. A private engine and its workspace 0.
  auto engine = std::make_unique<DAOLocalEngine>(true);
  // Workspace 0 of the private engine, which the file is created in.
  auto ws = engine->GetWorkspaces()->GetItem(Variant(std::int32_t{0}));

  // 2. The file.
  auto db = ws->CreateDatabase(file, locale, Variant(std::int32_t{6}));

  // 3. Options.
  auto options = db->CreateTableDef(Variant("Options"), missing, missing, missing);
  // The Options columns; step 7 writes the single row they hold.
  appendFields(*options, {{"Group", kText, 50, 0, false},
                          {"style", kText, 12, 0, false},
                          {"pwdsystray", kBoolean, 0, 0, false},
                          {"DBMaintCount", kLong, 0, 0, false},
                          {"DBMaintFreq", kLong, 0, 0, false},
                          {"showpassword", kLong, 0, 0, false},
                          {"promptpassword", kBoolean, 0, 0, false}});
  // A table definition joins the database only once all of its fields have been appended.
  db->GetTableDefs()->Append(*options);

  // 4. Groups, with its primary index made without a name and named afterwards.
  auto groups = db->CreateTableDef(Variant("Groups"), missing, missing, missing);
  appendFields(*groups, {{"GroupID", kLong, 0, kAutoIncrement, false}, {"Name", kText, 50, 0, false}});
  {
    // The primary, unique index on the autoincrement GroupID.
    auto index = groups->CreateIndex(missing);
    index->SetName("Groups");
    index->SetPrimary(kh::VARIANT_TRUE);
    index->SetUnique(kh::VARIANT_TRUE);
    auto field = index->CreateField(Variant("GroupID"), missing, missing);
    index->GetFields()->Append(*field);
    groups->GetIndexes()->Append(*index);
  }
  db->GetTableDefs()->Append(*groups);

  // 5. Passwords and its three indexes.
  auto passwords = db->CreateTableDef(Variant("Passwords"), missing, missing, missing);
  // Only the optional text columns and Notes accept empty strings; Description and the other
  // columns do not.
  appendFields(*passwords, {{"GroupID", kLong, 0, 0, false},
                            {"PasswordID", kLong, 0, kAutoIncrement, false},
                            {"Description", kText, 100, 0, false},
                            {"ID", kText, 100, 0, true},
                            {"Password", kText, 100, 0, true},
                            {"ExpireDate", kDate, 0, 0, false},
                            {"AssignDate", kDate, 0, 0, false},
                            {"URL", kText, 100, 0, true},
                            {"KeySequence", kText, 100, 0, true},
                            {"ShowAccount", kBoolean, 0, 0, false},
                            {"Notes", kMemo, 0, 0, true}});
  {
    // All three indexes are built and then appended together, as the fields are. Each is required;
    // PrimaryKey keys on (GroupID, PasswordID) and does not ignore nulls, while GroupKey and
    // PasswordKey each cover one column.
    std::vector<std::unique_ptr<DAOIndex>> indexes;
    for (const IndexDef& def :
         {IndexDef{"PrimaryKey", true, {"GroupID", "PasswordID"}}, IndexDef{"GroupKey", false, {"GroupID"}},
          IndexDef{"PasswordKey", false, {"PasswordID"}}}) {
      auto index = passwords->CreateIndex(Variant(def.name));
      index->SetPrimary(def.primary ? kh::VARIANT_TRUE : kh::VARIANT_FALSE);
      index->SetRequired(kh::VARIANT_TRUE);
      if (def.primary) index->SetIgnoreNulls(kh::VARIANT_FALSE);
      for (const char* name : def.fields) {
        auto field = index->CreateField(Variant(name), missing, missing);
        index->GetFields()->Append(*field);
      }
      indexes.push_back(std::move(index));
    }
    for (auto& index : indexes) passwords->GetIndexes()->Append(*index);
  }
  db->GetTableDefs()->Append(*passwords);

  // 6. The relation between them: deleting a group deletes its accounts.
  {
    // Groups is the primary table and Passwords the foreign one, matched on GroupID on both sides;
    // kCascadeUpdateAndDelete carries updates and deletes from a group over to its accounts.
    auto relation = db->CreateRelation(Variant("GroupsPassword"), Variant(groups->GetName()),
                                       Variant(passwords->GetName()), Variant(kCascadeUpdateAndDelete));
    auto field = relation->CreateField(Variant("GroupID"), missing, missing);
    field->SetForeignName("GroupID");
    relation->GetFields()->Append(*field);
    db->GetRelations()->Append(*relation);
  }

  // 7. The options row.
  {
    // The defaults: DBMaintCount and DBMaintFreq both start at 100, so CountCloseForMaintenance
    // counts 100 closes down to 0 and first asks for compaction at the 101st close.
    auto rs = db->OpenRecordset("Options", Variant(kTableRecordset), missing, missing);
    rs->AddNew();
    rs->SetCollect(Variant("pwdsystray"), Variant::fromBool(true));
    rs->SetCollect(Variant("style"), Variant("None"));
    rs->SetCollect(Variant("dbMaintCount"), Variant(std::int32_t{100}));
    rs->SetCollect(Variant("dbMaintFreq"), Variant(std::int32_t{100}));
    rs->SetCollect(Variant("showpassword"), Variant(std::int32_t{1}));
    rs->SetCollect(Variant("promptpassword"), Variant::fromBool(true));
    // Update commits the row that AddNew began.
    rs->Update(1, 0);
  }

  // 8. The sample groups, the first of them selected.
  if (samples) {
    {
      auto rs = db->OpenRecordset("Groups", Variant(kTableRecordset), missing, missing);
      // Each group receives its GroupID from the autoincrement column; the loop commits one row
      // per name.
      for (const char* name : {"Email Accounts", "Web Discussion Boards", "Misc Accounts", "Web Subscriptions"}) {
        rs->AddNew();
        rs->SetCollect(Variant("name"), Variant(name));
        rs->Update(1, 0);
      }
    }
    // Options holds just the row written in step 7, so Edit on a freshly opened recordset edits
    // that row, and Group names the first sample as the selection.
    auto rs = db->OpenRecordset("Options", Variant(kTableRecordset), missing, missing);
    rs->Edit();
    rs->SetCollect(Variant("Group"), Variant("Email Accounts"));
    rs->Update(1, 0);
  }

  // 9. Every wrapper goes, the database before its workspace and engine
  // (which closes the file).
  passwords.reset();
  groups.reset();
  options.reset();
  db.reset();
  ws.reset();
  engine.reset();
}

}  // namespace

// For example "/home/u/keys.kh" is built as "/home/u/.keys.kh.kh-new" and renamed over the target
// only after an fsync, then the directory is synced so the new name itself lasts.
void CreateDatabaseFile(const QString& path, const QString& password, bool samples) {
  using keyhaven::data::toAnsi;
  std::string unused;
  // The conversion serves only as a check, and its result is discarded.
  if (!toAnsi(path, unused))
    throw EDatabaseError(QStringLiteral("The database path holds a character outside the Windows-1252 character set"));
  checkEnginePassword(password);
  // The file is built beside its place and renamed into it once complete and
  // durable: a failure part-way (a full disk) removes what was written, and a
  // file it replaces stays until the new one is whole.
  const QFileInfo target(path);
  const std::string building =
      (target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".kh-new")).toStdString();
  const std::string file = path.toStdString();  // the store takes UTF-8
  std::error_code ec;
  // Leftovers of an interrupted earlier build are removed first, because buildDatabaseFile needs
  // the path not to exist; errors are ignored through `ec`.
  std::filesystem::remove(building, ec);
  std::filesystem::remove(building + "-journal", ec);
  // The owner-only mask covers the build and the journal the store writes beside it, and it stays
  // in force until the function returns.
  OwnerOnlyFiles ownerOnly;
  try {
    buildDatabaseFile(building, password, samples);
  } catch (...) {
    std::filesystem::remove(building, ec);
    std::filesystem::remove(building + "-journal", ec);
    throw;
  }
  // The engine has closed the file by now, so the fsync pushes all of its data to disk before the
  // rename makes it visible under the real name.
  const int fd = ::open(building.c_str(), O_RDONLY | O_CLOEXEC);
  const bool durable = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!durable || ::rename(building.c_str(), file.c_str()) != 0) {
    // errno is captured before remove, which can change it; it comes from open, fsync or rename,
    // whichever failed, and ENOSPC gets its own message.
    const int error = errno;
    std::filesystem::remove(building, ec);
    throw EDatabaseError(error == ENOSPC ? QStringLiteral("Not enough space on disk.")
                                         : QStringLiteral("The new database file could not be put in place: ") +
                                               QString::fromLocal8Bit(std::strerror(error)));
  }
  syncDirectoryOf(path);
}

// ---- copy file -------------------------------------------------------------


QString CopyFile(const QString& source, const QString& target) {
  // Only the two strings are compared, so different spellings of the same path pass this check.
  if (source == target) return QStringLiteral("Error - Source is same as Target");
  const QByteArray src = QFile::encodeName(source);
  const QByteArray dst = QFile::encodeName(target);
  struct stat info {};
  // stat follows symbolic links; a directory counts as not found.
  if (::stat(src.constData(), &info) != 0 || S_ISDIR(info.st_mode))
    return QStringLiteral("Error - Source File not found");
  if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) return QStringLiteral("Error - Target Directory not found");
  FileHandle in(::open(src.constData(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return QStringLiteral("Error - Source file is in use. It cannot be opened");
  // Created for the owner only; the source's permission bits follow at the end.
  FileHandle out(::open(dst.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // O_TRUNC empties an existing target, and the 0600 mode applies only when the file is newly
  // created.
  if (!out.valid()) return QStringLiteral("Error - Target file is in use or is read-only. It cannot be overwritten");
  const QString copyFailed =
      QStringLiteral("Error - An Error occured while copying. Check available space on  target drive ");
  // A 64 KiB buffer on the stack; `total` counts the bytes that were written, which is the figure
  // the success message reports.
  char buffer[1 << 16];
  qint64 total = 0;
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return copyFailed;
    if (n == 0) break;
    if (!writeAll(out.get(), buffer, n)) return copyFailed;
    total += n;
  }
  // Times and mode come from the stat taken before copying; masking with 07777 keeps the
  // permission, setuid, setgid and sticky bits and drops the file type bits.
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  ::futimens(out.get(), times);
  ::fchmod(out.get(), info.st_mode & 07777);
  // Both fsync and close are checked, so a write error reported late still fails the copy; success
  // reads like "65536 bytes copied".
  if (::fsync(out.get()) != 0 || !out.close()) return copyFailed;
  return QString::number(total) + QStringLiteral(" bytes copied");
}

// ---- compaction -------------------------------------------------------------

QString CompactionTemporaryPath(const QString& path) {
  // The temporary lies in the database's own directory, so the final rename stays within one
  // filesystem.
  return QFileInfo(path).absolutePath() + QStringLiteral("/~f8njid.fee");
}

namespace {

// A digest of every row of the three tables of a password database: each row
// hashed from its values (type and text), the row hashes sorted so that the
// order the store hands rows out in does not matter. Reading every row also
// makes the store decrypt and authenticate every page those rows live on.
QByteArray contentDigest(const std::string& file, const std::string& password) {
  const Variant& missing = DAOMissing();
  auto engine = std::make_unique<DAOLocalEngine>(true);
  auto ws = engine->GetWorkspaces()->GetItem(Variant(std::int32_t{0}));
  std::string connect = ";PWD=" + password;
  const keyhaven::data::WipeOnExit wipeConnect(connect);
  auto db = ws->OpenDatabase(file, Variant::fromBool(false), Variant::fromBool(true), Variant(connect));
  QCryptographicHash all(QCryptographicHash::Sha256);
  for (const char* table : {"Options", "Groups", "Passwords"}) {
    auto rs = db->OpenRecordset(table, Variant(kTableRecordset), missing, missing);
    const int fields = rs->GetFields()->GetCount();
    std::vector<QByteArray> rows;
    while (!rs->GetEOF()) {
      QCryptographicHash row(QCryptographicHash::Sha256);
      for (std::int32_t i = 0; i < fields; ++i) {
        const Variant v = rs->GetCollect(Variant(i));
        const std::uint16_t type = v.type();
        // The raw two-byte type tag precedes each value's text, so a null and an empty string, or
        // a number and the same digits as text, hash differently; the zero byte after each value
        // keeps "ab","c" apart from "a","bc".
        row.addData(QByteArrayView(reinterpret_cast<const char*>(&type), sizeof type));
        const std::string text = v.isNull() ? std::string() : v.toString();
        row.addData(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
        row.addData(QByteArrayView("\0", 1));
      }
      rows.push_back(row.result());
      rs->MoveNext();
    }
    // Sorting makes each table's part of the digest independent of row order; the table name and
    // the row count go in ahead of the rows.
    std::sort(rows.begin(), rows.end());
    all.addData(QByteArrayView(table));
    all.addData(QByteArray::number(static_cast<qulonglong>(rows.size())));
    for (const QByteArray& r : rows) all.addData(r);
  }
  // The database wrapper goes before its workspace and its engine.
  db.reset();
  ws.reset();
  engine.reset();
  return all.result();
}

}  // namespace

// Repairs the file in place, compacts it into the temporary, and lets the copy replace the
// original only when both digests match.
QString CompactDatabaseFile(const QString& path, const QString& password) {
  const std::string file = path.toStdString();
  const QString temporaryPath = CompactionTemporaryPath(path);
  const std::string temporary = temporaryPath.toStdString();
  std::string pwd = password.toStdString();
  const keyhaven::data::WipeOnExit wipePwd(pwd);

  {
    auto engine = std::make_unique<DAOLocalEngine>(true);
    auto ws = engine->GetWorkspaces()->GetItem(Variant(std::int32_t{0}));
    // The repair runs on the original before it is compacted.
    engine->RepairDatabase(file);
    std::error_code ec;
    // A stale temporary is removed because CompactDatabase writes a new file at that path.
    std::filesystem::remove(temporary, ec);
    std::string locale = ";pwd=" + pwd;
    const keyhaven::data::WipeOnExit wipeLocale(locale);
    OwnerOnlyFiles ownerOnly;
    // The owner-only mask covers the compacted copy while the engine creates it.
    engine->CompactDatabase(file, temporary, DAOMissing(), Variant(std::int32_t{6}), Variant(locale));
    ws.reset();
    engine.reset();
  }

  // The copy replaces the original only when it holds exactly what the
  // original holds.
  bool same = false;
  try {
    // Both files are read with the same password; a DAO error while reading either one counts as a
    // mismatch, and any other exception propagates.
    same = contentDigest(temporary, pwd) == contentDigest(file, pwd);
  } catch (const EDAOError&) {
    same = false;
  }
  if (!same) {
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    // The original is left untouched, and only the temporary is removed.
    return QString::fromLatin1(kCompactionNotVerified);
  }

  // Durable before it takes the original's name, then the name change itself
  // made durable; the copy keeps the original's permission bits.
  const QByteArray src = QFile::encodeName(temporaryPath);
  const QByteArray dst = QFile::encodeName(path);
  {
    FileHandle copy(::open(src.constData(), O_RDONLY | O_CLOEXEC));
    struct stat original {};
    // The copy takes the original's permission bits before the rename; when the original cannot be
    // stat'd, the copy keeps the owner-only bits it was created with.
    if (::stat(dst.constData(), &original) == 0) ::chmod(src.constData(), original.st_mode & 07777);
    if (!copy.valid() || ::fsync(copy.get()) != 0)
      return QStringLiteral("Error - An Error occured while copying. Check available space on  target drive ");
  }
  struct stat copied {};
  // The size is read from the copy before the rename, for the "N bytes copied" result.
  if (::stat(src.constData(), &copied) != 0) return QStringLiteral("Error - Source File not found");
  if (::rename(src.constData(), dst.constData()) != 0)
    return QStringLiteral("Error - Target file is in use or is read-only. It cannot be overwritten");
  syncDirectoryOf(path);
  return QString::number(static_cast<qint64>(copied.st_size)) + QStringLiteral(" bytes copied");
}

// ---- master password ----------------------------------------------------------

void ChangeDatabasePassword(TDatabase& db, const QString& oldPassword, const QString& newPassword) {
  // Requires an open connection; only the new password is checked against the engine's character
  // rules.
  if (!db.Connected()) throw EDatabaseError(QStringLiteral("The database is not open"));
  checkEnginePassword(newPassword);
  std::string oldText = oldPassword.toStdString();
  const keyhaven::data::WipeOnExit wipeOld(oldText);
  std::string newText = newPassword.toStdString();
  const keyhaven::data::WipeOnExit wipeNew(newText);
  // The engine handle is treated as the DAO database object, and NewPassword changes the password
  // of the open file.
  static_cast<DAODatabase*>(db.Handle())->NewPassword(oldText, newText);
}
