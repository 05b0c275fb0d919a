// The program's "create database file" steps, call for call.
#include "pdb_schema.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "CvDAO35.h"

namespace daotest {

namespace {

using kh::Variant;

// Type codes handed to CreateField as its second argument, one for each kind of column the tables
// below use.
constexpr std::int32_t kBoolean = 1, kLong = 4, kDate = 8, kText = 10, kMemo = 12;

// One column to create. The name and type go to CreateField; each of the other members is applied
// only when it is non-zero or true, so zero keeps the engine's own setting.
struct FieldSpec {
  const char* name;
  std::int32_t type;
  std::int32_t size;        // 0: the type's own
  std::int32_t attributes;  // 0: none set
  bool allowZeroLength;
};

// Every field is created first and appended only afterwards, in the order of `specs`. The vector
// of unique_ptr keeps each wrapper alive until its Append, and all of them are destroyed when the
// function returns.
void appendFields(DAOTableDef& table, const std::vector<FieldSpec>& specs) {
  const Variant& missing = DAOMissing();
  std::vector<std::unique_ptr<DAOField>> fields;
  for (const auto& s : specs) {
    // The third argument is DAOMissing(), so a column's size comes only from the SetSize call
    // below.
    auto f = table.CreateField(Variant(s.name), Variant(s.type), missing);
    if (s.attributes) f->SetAttributes(s.attributes);
    if (s.size) f->SetSize(s.size);
    if (s.allowZeroLength) f->SetAllowZeroLength(kh::VARIANT_TRUE);
    fields.push_back(std::move(f));
  }
  for (auto& f : fields) table.GetFields()->Append(*f);
}

// An index of the Passwords table: its name, whether it is the primary key, and the columns it
// covers in key order.
struct IndexSpec {
  const char* name;
  bool primary;
  std::vector<const char*> fields;
};

}  // namespace

// The order of steps matters: each table gets its fields and indexes before it joins TableDefs,
// the relation comes only after both of its tables are appended, and rows are written last. When
// `samples` is false, `accounts` is not read.
void createPasswordDatabase(const std::string& path, const std::string& password, bool samples,
                            const std::vector<SampleAccount>& accounts) {
  const Variant& missing = DAOMissing();
  // 1. Private engine, workspace 0; no file at the path.
  auto engine = std::make_unique<DAOLocalEngine>(true);
  // Workspace 0 of the engine made just above receives the new file.
  auto ws = engine->GetWorkspaces()->GetItem(Variant(std::int32_t{0}));
  // Passing an error_code keeps remove from throwing: a missing file, or one that cannot be
  // removed, is passed over, and CreateDatabase then meets whatever is still at the path.
  std::error_code ec;
  std::filesystem::remove(path, ec);

  // 2. The file.
  auto db = ws->CreateDatabase(path, ";LANGID=0x0409;CP=1252;COUNTRY=0;pwd=" + password, Variant(std::int32_t{6}));

  // 3. Options.
  auto options = db->CreateTableDef(Variant("Options"), missing, missing, missing);
  // Options gets seven columns before it joins TableDefs; its Group column later holds the
  // selected group's name.
  appendFields(*options, {{"Group", kText, 50, 0, false},
                          {"style", kText, 12, 0, false},
                          {"pwdsystray", kBoolean, 0, 0, false},
                          {"DBMaintCount", kLong, 0, 0, false},
                          {"DBMaintFreq", kLong, 0, 0, false},
                          {"showpassword", kLong, 0, 0, false},
                          {"promptpassword", kBoolean, 0, 0, false}});
  db->GetTableDefs()->Append(*options);

  // 4. Groups, with its primary index made without a name and named afterwards.
  auto groups = db->CreateTableDef(Variant("Groups"), missing, missing, missing);
  // Only GroupID is given attributes here, and it is the one column the index below covers.
  appendFields(*groups, {{"GroupID", kLong, 0, 16, false}, {"Name", kText, 50, 0, false}});
  {
    // The index is created with no name, then named, marked primary and unique, and given its one
    // field, all before it joins the table's Indexes.
    auto index = groups->CreateIndex(missing);
    index->SetName("Groups");
    index->SetPrimary(kh::VARIANT_TRUE);
    index->SetUnique(kh::VARIANT_TRUE);
    auto field = index->CreateField(Variant("GroupID"), missing, missing);
    index->GetFields()->Append(*field);
    groups->GetIndexes()->Append(*index);
  }
  // Groups has to be in TableDefs before step 6, whose relation names it.
  db->GetTableDefs()->Append(*groups);

  // 5. Passwords and its three indexes.
  auto passwords = db->CreateTableDef(Variant("Passwords"), missing, missing, missing);
  appendFields(*passwords, {{"GroupID", kLong, 0, 0, false},
                            {"PasswordID", kLong, 0, 16, false},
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
    // As with fields, all three indexes are built first and then appended together, in the order
    // PrimaryKey, GroupKey, PasswordKey.
    std::vector<std::unique_ptr<DAOIndex>> indexes;
    for (const IndexSpec& want :
         {IndexSpec{"PrimaryKey", true, {"GroupID", "PasswordID"}}, IndexSpec{"GroupKey", false, {"GroupID"}},
          IndexSpec{"PasswordKey", false, {"PasswordID"}}}) {
      auto index = passwords->CreateIndex(Variant(want.name));
      index->SetPrimary(want.primary ? kh::VARIANT_TRUE : kh::VARIANT_FALSE);
      // Every index is Required. Only PrimaryKey sets IgnoreNulls, to false; the other two keep
      // the engine's setting.
      index->SetRequired(kh::VARIANT_TRUE);
      if (want.primary) index->SetIgnoreNulls(kh::VARIANT_FALSE);
      for (const char* name : want.fields) {
        auto field = index->CreateField(Variant(name), missing, missing);
        index->GetFields()->Append(*field);
      }
      indexes.push_back(std::move(index));
    }
    for (auto& index : indexes) passwords->GetIndexes()->Append(*index);
  }
  db->GetTableDefs()->Append(*passwords);

  // 6. The relation between them.
  {
    // The relation takes Groups as its table and Passwords as its foreign table, using the names
    // the wrappers report, so both tables must already be appended.
    auto relation = db->CreateRelation(Variant("GroupsPassword"), Variant(groups->GetName()),
                                       Variant(passwords->GetName()), Variant(std::int32_t{4352}));
    // The one matching column has the same name, GroupID, on both sides.
    auto field = relation->CreateField(Variant("GroupID"), missing, missing);
    field->SetForeignName("GroupID");
    relation->GetFields()->Append(*field);
    db->GetRelations()->Append(*relation);
  }

  // 7. The options row.
  {
    // One row is added and written by Update; the table was created empty, so this is its only
    // row.
    auto rs = db->OpenRecordset("Options", Variant(std::int32_t{1}), missing, missing);
    rs->AddNew();
    rs->SetCollect(Variant("pwdsystray"), Variant::fromBool(true));
    rs->SetCollect(Variant("style"), Variant("None"));
    rs->SetCollect(Variant("dbMaintCount"), Variant(std::int32_t{100}));
    rs->SetCollect(Variant("dbMaintFreq"), Variant(std::int32_t{100}));
    rs->SetCollect(Variant("showpassword"), Variant(std::int32_t{1}));
    rs->SetCollect(Variant("promptpassword"), Variant::fromBool(true));
    rs->Update(1, 0);
  }

  // 8. The sample groups, the first of them selected.
  if (samples) {
    // The order of this list sets each group's number: the loop below maps a name to its position
    // plus one, so Misc Accounts becomes 3.
    const std::vector<std::string> sampleGroups = {"Email Accounts", "Web Discussion Boards", "Misc Accounts",
                                                   "Web Subscriptions"};
    {
      auto rs = db->OpenRecordset("Groups", Variant(std::int32_t{1}), missing, missing);
      for (const std::string& name : sampleGroups) {
        rs->AddNew();
        rs->SetCollect(Variant("name"), Variant(name));
        rs->Update(1, 0);
      }
    }
    // The groups were numbered 1 to 4 in that order.
    if (!accounts.empty()) {
      auto rs = db->OpenRecordset("Passwords", Variant(std::int32_t{1}), missing, missing);
      for (const SampleAccount& a : accounts) {
        const auto group = std::find(sampleGroups.begin(), sampleGroups.end(), a.group);
        // An account that names any other group throws invalid_argument; accounts earlier in the
        // list have already been written by then.
        if (group == sampleGroups.end()) throw std::invalid_argument("no sample group " + a.group);
        rs->AddNew();
        // Example: Web Subscriptions is found at position 3, so its GroupID is 4. Password, dates
        // and notes are left unset.
        rs->SetCollect(Variant("GroupID"), Variant(static_cast<std::int32_t>(group - sampleGroups.begin() + 1)));
        rs->SetCollect(Variant("Description"), Variant(a.description));
        rs->SetCollect(Variant("ID"), Variant(a.login));
        rs->SetCollect(Variant("URL"), Variant(a.url));
        rs->Update(1, 0);
      }
    }
    // Edit changes the single row written in step 7, selecting Email Accounts, which is group 1.
    auto rs = db->OpenRecordset("Options", Variant(std::int32_t{1}), missing, missing);
    rs->Edit();
    rs->SetCollect(Variant("Group"), Variant("Email Accounts"));
    rs->Update(1, 0);
  }

  // 9. Every wrapper goes, the database before its workspace and engine.
  passwords.reset();
  groups.reset();
  options.reset();
  db.reset();
  ws.reset();
  engine.reset();
}

}  // namespace daotest
