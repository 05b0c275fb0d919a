// Jet types of columns through statements on a real store file: a Date/Time,
// Yes/No or Single column passed to a function keeps its type.
#include "store_fixture.h"

namespace kh::storetest {
namespace {

class JetTypesTest : public StoreTest {
 protected:
  // Each test gets a fresh protected file with the full schema and one Passwords row; AssignDate
  // is never set, which is why its TypeName reads as Null below.
  void SetUp() override {
    StoreTest::SetUp();
    db_ = createDb("types.pdb", "pw");
    buildSchema(db_.get(), true);
    ComPtr<Recordset> pw;
    ASSERT_EQ(db_->OpenRecordset("Passwords", V(dbOpenTable), M(), M(), pw.put()), S_OK);
    ASSERT_EQ(pw->AddNew(), S_OK);
    ASSERT_EQ(pw->put_Collect(V("GroupID"), V(1)), S_OK);
    ASSERT_EQ(pw->put_Collect(V("Description"), V("Giro")), S_OK);
    // 11 November 2003 22:43:55
    ASSERT_EQ(pw->put_Collect(V("ExpireDate"), Variant::fromDate(37936.9471643519)), S_OK);
    // The row is stored only once this update runs; every query below reads it back as the first
    // row.
    ASSERT_EQ(pw->_30_Update(), S_OK);
  }
  // The first row's value of `expression` as text.
  std::string value(const std::string& expression) {
    ComPtr<Recordset> rs;
    // The alias p lets a case qualify a column, as in p.ExpireDate, and still get the same typed
    // value as the bare name.
    std::string sql = "SELECT " + expression + " AS v FROM Passwords AS p";
    // A statement that fails to open yields "ERROR:" plus the engine's message, so a failing case
    // shows that message as the mismatched value.
    if (db_->OpenRecordset(sql, V(dbOpenSnapshot), M(), M(), rs.put()) != S_OK) return "ERROR:" + lastError().second;
    return text(rs.get(), "v");
  }
  ComPtr<Database> db_;
};

TEST_F(JetTypesTest, ColumnsKeepTheirTypeInFunctions) {
  struct {
    const char* expression;
    const char* value;
  } const cases[] = {
      {"CStr(ExpireDate)", "11/11/2003 10:43:55 PM"},
      {"CStr(p.ExpireDate)", "11/11/2003 10:43:55 PM"},
      {"ExpireDate & ''", "11/11/2003 10:43:55 PM"},
      {"IsDate(ExpireDate)", "-1"},
      {"IsNumeric(ExpireDate)", "0"},
      {"TypeName(ExpireDate)", "Date"},
      {"CStr(ExpireDate + 1)", "11/12/2003 10:43:55 PM"},
      {"CStr(DateValue(ExpireDate))", "11/11/2003"},
      {"TypeName(GroupID)", "Long"},
      {"TypeName(Description)", "String"},
      {"TypeName(AssignDate)", "Null"},
      {"CStr(First(ExpireDate))", "11/11/2003 10:43:55 PM"},
      {"TypeName(Last(ExpireDate))", "Date"},
  };
  // First and Last run over the single row, so they return the same date the plain column does.
  for (const auto& c : cases) EXPECT_EQ(value(c.expression), c.value) << c.expression;
}

}  // namespace
}  // namespace kh::storetest
