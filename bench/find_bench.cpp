// Find with the scope "All" over 10,000 and 100,000 accounts (groups of 100):
// the time from running the statement to having the hit count and the first
// 20 rows as the result grid shows them, against SQLite's own LIKE running the
// same translated statement on the same file, side by side in several rounds.
// One account in 100 mentions "bank" in one of its fields; a second search
// finds nothing (the whole file is scanned either way); a round runs both.
// Prints each size's median ratio of processor times, both together last.
//
//   find_bench [rounds]   (default 5)
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/DataModule.h"
#include "data/FindStatement.h"
#include "jetsql.h"
#include "passwords_table.h"
#include "program_database.h"
#include "raw_sqlite_scan.h"

using namespace kh;
using namespace kh::dao;

namespace {

constexpr const char* kPassword = "bench-password";

Variant V(int n) { return Variant(static_cast<std::int32_t>(n)); }

// `groups` groups of 100 accounts; account 37 of every 100 carries "bank" in
// the field its group's number picks (ID, password, web address, notes,
// description), and group 50 is called "Bank group 50".
void fill(const std::string& file, const std::string& password, int groupCount) {
  ComPtr<Workspace> ws = benchWorkspace();
  ComPtr<Database> db;
  benchCheck(ws->OpenDatabase(file, Variant::fromBool(true), Variant::missing(), Variant(";PWD=" + password), db.put()),
             "open");
  benchCheck(db->BeginTrans(), "begin");
  ComPtr<Recordset> groups;
  benchCheck(db->OpenRecordset("Groups", V(dbOpenTable), Variant::missing(), Variant::missing(), groups.put()), "groups");
  ComPtr<Recordset> accounts;
  benchCheck(db->OpenRecordset("Passwords", V(dbOpenTable), Variant::missing(), Variant::missing(), accounts.put()),
             "accounts");
  int serial = 0;
  for (int g = 0; g < groupCount; ++g) {
    benchCheck(groups->AddNew(), "addnew");
    groups->put_Collect(Variant("Name"), Variant((g == 50 ? "Bank group " : "Group ") + std::to_string(g)));
    benchCheck(groups->_30_Update(), "update");
    Variant last, id;
    groups->get_LastModified(&last);
    groups->put_Bookmark(last);
    groups->get_Collect(Variant("GroupID"), &id);
    for (int a = 0; a < 100; ++a, ++serial) {
      const bool hit = a == 37;
      const int field = g % 5;
      auto text = [&](int which, const std::string& plain) { return hit && field == which ? plain + " bank" : plain; };
      benchCheck(accounts->AddNew(), "addnew");
      accounts->put_Collect(Variant("GroupID"), id);
      accounts->put_Collect(Variant("Description"), Variant(text(0, "Account " + std::to_string(serial))));
      accounts->put_Collect(Variant("ID"), Variant(text(1, "user" + std::to_string(serial))));
      accounts->put_Collect(Variant("Password"), Variant(text(2, "pw-" + std::to_string(serial * 7919))));
      accounts->put_Collect(Variant("URL"), Variant(text(3, "https://example.com/" + std::to_string(serial))));
      accounts->put_Collect(Variant("Notes"), Variant(text(4, "Notes for account " + std::to_string(serial))));
      benchCheck(accounts->_30_Update(), "update");
    }
  }
  benchCheck(db->CommitTrans(1), "commit");
}

const QString kTexts[] = {QStringLiteral("bank"), QStringLiteral("no such text")};

// Both searches as the dialog runs them; the values read are the hit counts.
ScanFigures programFind(TDM& dm) {
  ScanFigures out;
  Stopwatch watch;
  for (const QString& text : kTexts) {
    dm.qryFind.Close();
    dm.qryFind.setSQL(FindStatement::Build(text, FindStatement::fsAll));
    dm.qryFind.Open();
    const int count = dm.qryFind.RecordCount();
    const TField& name = dm.qryFind.FieldByName(QStringLiteral("Name"));
    const TField& description = dm.qryFind.FieldByName(QStringLiteral("Description"));
    for (int r = 0; r < std::min(count, 20); ++r) {
      (void)dm.qryFind.DisplayTextAt(r, name);
      (void)dm.qryFind.DisplayTextAt(r, description);
    }
    out.cells += count;
  }
  out.wall = watch.wall();
  out.cpu = watch.cpu();
  return out;
}

// The statement the store runs for a search, with SQLite's own LIKE and
// wildcards in place of Jet's.
std::string referenceSql(const QString& text) {
  const std::string jet = FindStatement::Build(text, FindStatement::fsAll).toStdString();
  kh::store::jet::Translation t;
  kh::store::jet::Error e;
  if (!kh::store::jet::translateStatement(jet, {}, t, e)) {
    std::fprintf(stderr, "translation failed: %s\n", e.message.c_str());
    std::exit(1);
  }
  std::string sql = t.sql;
  const std::string jetPattern = "'*" + text.toStdString() + "*'";
  const std::string sqlPattern = "'%" + text.toStdString() + "%'";
  for (std::size_t at = sql.find(jetPattern); at != std::string::npos; at = sql.find(jetPattern, at))
    sql.replace(at, jetPattern.size(), sqlPattern);
  return sql;
}

// The same searches in SQLite itself: every hit stepped through, the name and
// description of the first 20 read.
ScanFigures sqliteFind(sqlite3* db, const std::vector<std::string>& statements) {
  ScanFigures out;
  Stopwatch watch;
  for (const std::string& sql : statements) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    int count = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      if (count < 20)
        for (int c : {2, 3}) {
          const std::string v(reinterpret_cast<const char*>(sqlite3_column_text(s, c)),
                              static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
          (void)v;
        }
      ++count;
    }
    sqlite3_finalize(s);
    out.cells += count;
  }
  out.wall = watch.wall();
  out.cpu = watch.cpu();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? countArgument(argv[1], "find_bench [rounds]") : 5;
  std::vector<std::string> statements;
  for (const QString& text : kTexts) statements.push_back(referenceSql(text));

  double ratios[2] = {0, 0};
  const int sizes[2] = {10000, 100000};
  for (int i = 0; i < 2; ++i) {
    QTemporaryDir root;
    TDM dm;
    openBenchDatabase(root, dm, [&](const std::string& file, const std::string& password) {
      fill(file, password, sizes[i] / 100);
    });
    sqlite3* raw = openRawSqlite(root.filePath("bench.pdb").toStdString(), kPassword);
    const std::string name = "find, scope All, " + std::to_string(sizes[i]) + " accounts";
    const int rc = compareScans(
        name.c_str(), sizes[i], rounds, [&] { return programFind(dm); }, [&] { return sqliteFind(raw, statements); },
        &ratios[i]);
    sqlite3_close(raw);
    dm.DB.Close();
    if (rc != 0) return rc;
  }
  std::printf("find against SQLite's LIKE: ratio %.2f at 10,000 accounts, %.2f at 100,000\n", ratios[0], ratios[1]);
  return 0;
}
