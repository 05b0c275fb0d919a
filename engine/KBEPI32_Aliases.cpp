// The configuration exports: aliases, database and driver descriptions, and
// the lists over the configuration tree (KBEPI32_Config.h).
#include <string.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "KBEPI32_Config.h"
#include "KBEPI32_InfoCursor.h"
#include "KBEPI32_Log.h"
#include "KBEPI32_Session.h"
#include "kbe/kbe.h"
#include "platform/wintypes.h"

// ---- exports ----------------------------------------------------------------

namespace {

using namespace kbe;

// Turns a null C string into an empty std::string, so the exports accept null names and paths.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Copies into a fixed char field of `capacity` bytes through copyZString, passing the string's
// length along.
void copyText(char* dest, std::size_t capacity, const std::string& s) {
  copyZString(dest, capacity, s.data(), s.size());
}

// List functions: any failure is converted (for the log) and answered with
// 0x3001; the handle is written only on success.
template <class Fill>
DBIResult openList(hDBICur* out, InfoList list, Fill&& fill) noexcept {
  // The configuration is reloaded first, so each list shows the store as it is read now. The
  // cursor stays in its unique_ptr until fill succeeds, so a fill that throws frees it.
  try {
    // A null out pointer is thrown like any other failure, so it is answered by the catch below.
    if (!out) throw EKBEError("no cursor handle to write");
    cfg::reload();
    auto cursor = TInfoCursor::open(list);
    fill(*cursor);
    *out = cursor.release();
    return rc::OK;
  } catch (...) {
    convertCurrentFailure();
    return rc::NotSupported;
  }
}

// Collects every stored node that matches the pattern, in the tree's creation order. The count has
// to be known before the cursor's records are allocated.
std::vector<const TCfgPath*> matchingNodes(const char* pattern) {
  std::vector<const TCfgPath*> nodes;
  for (const TCfgPath* n = cfg::firstMatch(pattern, cfg::kStored); n; n = cfg::nextMatch(n, pattern, cfg::kStored))
    nodes.push_back(n);
  return nodes;
}

}  // namespace

// Only a null cfg is served; any other cfg gets NotSupported before anything is touched.
// driverType and persist are not read, and the node exists only in the in-memory tree.
KBE_API DBIResult DbiAddAlias(hDBICfg cfg, const char* alias, const char* driverType, const char* params,
                              BOOL16 persist) {
  if (cfg) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    if (!alias) return rc::InvalidParam;
    // An existing alias node is reused, so the parameters add values to it or replace them;
    // otherwise a new node is made at \DATABASES\<alias>\DB OPEN.
    TCfgPath* node = cfg::findOrCreateNode(cfg::aliasPath(alias), cfg::kCreated);
    // The parameters may carry a password (CONNECT ";PWD="): the copy goes
    // overwritten.
    std::string given = text(params);
    cfg::applyParameterString(node, given);
    explicit_bzero(given.data(), given.capacity());
    return rc::OK;
  });
}

// Removes the alias node and its values from the in-memory tree. A missing alias still returns OK
// because destroyNode's result is ignored, and a later reload can bring back an alias that is
// stored.
KBE_API DBIResult DbiDeleteAlias(hDBICfg cfg, const char* alias) {
  if (cfg) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    if (!alias) return rc::InvalidParam;
    cfg::destroyNode(cfg::aliasPath(alias));
    return rc::OK;
  });
}

// A null desc returns OK without doing anything. The name is copied before the lookup, so an
// unknown alias still gets its name, an empty physical name and the type KBE.
KBE_API DBIResult DbiGetDatabaseDesc(const char* alias, DBDesc* desc) {
  if (!desc) return rc::OK;
  return trap([&]() -> DBIResult {
    std::memset(desc, 0, sizeof *desc);
    copyText(desc->szName, sizeof desc->szName, text(alias));
    cfg::reload();
    if (const TCfgPath* node = cfg::findNode(cfg::aliasPath(text(alias))))
      copyText(desc->szPhyName, sizeof desc->szPhyName, cfg::getValue(node, "PATH"));
    copyText(desc->szDbType, sizeof desc->szDbType, "KBE");
    return rc::OK;
  });
}

// The record is filled as raw bytes at fixed offsets, 16-bit and 32-bit numbers low byte first.
// driverType is not consulted, so every call gives the same description.
KBE_API DBIResult DbiGetDriverDesc(const char* driverType, void* driverDesc) {
  if (!driverDesc) return rc::OK;
  auto* r = static_cast<std::uint8_t*>(driverDesc);
  std::memset(r, 0, 126);  // the record's fields end at byte 125; nothing beyond is written
  // Writes v low byte first; for example, 120 at offset 122 becomes byte 0x78 and then 0x00.
  auto put16 = [r](std::size_t offset, std::uint16_t v) {
    r[offset] = static_cast<std::uint8_t>(v);
    r[offset + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  copyText(reinterpret_cast<char*>(r), 32, "KBE");
  copyText(reinterpret_cast<char*>(r + 32), 32, "Version 3.0 Beta 3 for Jet/DAO 3.5");
  const std::uint32_t category = 3;  // server-based
  // The category takes bytes 64 to 67, low byte first: 3 is written as 03 00 00 00.
  for (int i = 0; i < 4; ++i) r[64 + i] = static_cast<std::uint8_t>(category >> (8 * i));
  constexpr std::uint16_t kTrue = 0xFFFF;
  put16(68, kTrue);  // true databases
  copyText(reinterpret_cast<char*>(r + 70), 32, "KBE");
  put16(102, kTrue);  // multi-user
  put16(104, kTrue);  // read-write
  put16(106, kTrue);  // transactions
  put16(108, kTrue);  // pass-through SQL
  put16(110, kTrue);  // login
  put16(112, 0);      // create database
  put16(114, 0);      // delete database
  put16(116, kTrue);  // create table
  put16(118, kTrue);  // delete table
  put16(120, 0);      // multiple passwords
  put16(122, 120);    // version
  put16(124, 0);
  return rc::OK;
}

// One row for each stored alias node. NAME, DESCRIPTION and PATH fill the row, and an absent value
// leaves its field empty.
KBE_API DBIResult DbiOpenDatabaseList(hDBICur* cursor) {
  return openList(cursor, InfoList::Databases, [](TInfoCursor& c) {
    const std::vector<const TCfgPath*> nodes = matchingNodes(cfg::kAliasPattern);
    c.SetRecordCount(static_cast<std::int32_t>(nodes.size()));
    c.allocateRecords();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto* row = reinterpret_cast<DBDesc*>(c.row(static_cast<std::int32_t>(i)));
      copyText(row->szName, sizeof row->szName, cfg::getValue(nodes[i], "NAME"));
      copyText(row->szText, sizeof row->szText, cfg::getValue(nodes[i], "DESCRIPTION"));
      copyText(row->szPhyName, sizeof row->szPhyName, cfg::getValue(nodes[i], "PATH"));
      copyText(row->szDbType, sizeof row->szDbType, "KBE");
    }
  });
}

// Each row is only a 32-byte name, taken from the NAME value of a matching driver node.
KBE_API DBIResult DbiOpenDriverList(hDBICur* cursor) {
  return openList(cursor, InfoList::Drivers, [](TInfoCursor& c) {
    const std::vector<const TCfgPath*> nodes = matchingNodes(cfg::kDriverPattern);
    c.SetRecordCount(static_cast<std::int32_t>(nodes.size()));
    c.allocateRecords();
    for (std::size_t i = 0; i < nodes.size(); ++i)
      copyText(reinterpret_cast<char*>(c.row(static_cast<std::int32_t>(i))), 32, cfg::getValue(nodes[i], "NAME"));
  });
}

// cfg, openMode and configMode are not read. After the reload in openList, the node at `path`
// lists its values in the order they were added; an unknown path gives an empty list, not an
// error.
KBE_API DBIResult DbiOpenCfgInfoList(hDBICfg cfg, std::uint32_t openMode, std::uint32_t configMode,
                                     const char* path, hDBICur* cursor) {
  return openList(cursor, InfoList::ConfigInfos, [&](TInfoCursor& c) {
    std::vector<const TCfgValue*> values;
    if (const TCfgPath* node = cfg::findNode(text(path)))
      for (const TCfgValue* v = node->first; v; v = v->next) values.push_back(v);
    c.SetRecordCount(static_cast<std::int32_t>(values.size()));
    c.allocateRecords();
    for (std::size_t i = 0; i < values.size(); ++i) {
      auto* row = reinterpret_cast<CFGDesc*>(c.row(static_cast<std::int32_t>(i)));
      copyText(row->szNodeName, sizeof row->szNodeName, values[i]->name);
      row->iDataType = 1;  // string
      copyText(row->szValue, sizeof row->szValue, values[i]->value);
      row->bHasSubnodes = 0;
    }
  });
}

// The node is created at `path` if it is absent, even when no fields follow. Each value is read as
// a zero-terminated string starting at the field's iOffset in `record`, and each name stops at the
// end of the szName buffer.
KBE_API DBIResult DbiCfgAddRecord(hDBICfg cfg, const char* path, std::int16_t fieldCount, const FLDDesc* fields,
                                  const void* record) {
  return trap([&]() -> DBIResult {
    TCfgPath* node = cfg::findOrCreateNode(text(path), cfg::kCreated);
    if (fieldCount <= 0) return rc::OK;
    if (!fields || !record) return rc::InvalidParam;
    const auto* bytes = static_cast<const char*>(record);
    for (std::int16_t i = 0; i < fieldCount; ++i) {
      const FLDDesc& f = fields[i];
      const std::string name(f.szName, strnlen(f.szName, sizeof f.szName));
      cfg::setValue(node, name, std::string(bytes + f.iOffset));
    }
    return rc::OK;
  });
}

// Only reports whether the node exists: NotSupported answers a missing node as well as a non-null
// cfg.
KBE_API DBIResult DbiCfgPosition(hDBICfg cfg, const char* path) {
  if (cfg) return rc::NotSupported;
  return trap([&]() -> DBIResult { return cfg::findNode(text(path)) ? rc::OK : rc::NotSupported; });
}

KBE_API DBIResult DbiCfgDropRecord(hDBICfg cfg, const char* path) {
  if (cfg) return rc::NotSupported;
  return trap([&]() -> DBIResult {
    cfg::destroyNode(text(path));
    return rc::OK;
  });
}

// No help text is given; the result only tells whether the engine has been initialised.
KBE_API DBIResult DbiCfgGetHelp(hDBICfg cfg, const char* path, const char* nodeName, void* help) {
  return engineInitialised() ? rc::NotSupported : rc::NotInitialized;
}
