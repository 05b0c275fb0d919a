// Jet's SQL functions, Like and text order on a real SQLite connection, and
// translated statements run end to end.
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../src/jetfunctions.h"
#include "../src/jetsql.h"
#include "platform/collate.h"
#include "platform/oledate.h"

namespace kh::store::jet {
namespace {

// Each test gets its own in-memory database, so tables and rows made in one test never reach
// another.
class Db : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Jet functions and the JETTEXT collation must be registered before any statement uses
    // them. makeSchema's CREATE TABLE names COLLATE JETTEXT, and SQLite rejects a collation it
    // does not know.
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(registerJetFunctions(db_), SQLITE_OK);
  }
  // Closes the handle SetUp opened. db_ stays null if the open failed, and closing a null handle
  // is a no-op in SQLite.
  void TearDown() override { sqlite3_close(db_); }

  // Runs raw SQLite text, bypassing the Jet translator. sqlite3_exec runs every statement in the
  // string in turn.
  void exec(const std::string& sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    // A failing ASSERT inside this void helper returns from exec only. The calling test goes on,
    // so the failure shows at this call with the SQL and SQLite's message.
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (err ? err : "");
    // SQLite allocates the error text, so it must be released with sqlite3_free; freeing a null
    // pointer does nothing.
    sqlite3_free(err);
  }

  // The Password store's own tables, text declared as the store declares it.
  void makeSchema() {
    // Group 3 has no accounts, which the RIGHT JOIN and NOT EXISTS tests rely on. ExpireDate 37330
    // is 3/15/2002 and 37331.5 is noon on 3/16/2002 as OLE dates. ShowAccount holds -1 and 0 as
    // Jet's True and False.
    exec("CREATE TABLE Groups (GroupID INTEGER PRIMARY KEY, Name TEXT COLLATE JETTEXT UNIQUE);"
         "CREATE TABLE Passwords (PasswordID INTEGER PRIMARY KEY, GroupID INTEGER, Description TEXT COLLATE JETTEXT,"
         " ID TEXT COLLATE JETTEXT, Password TEXT COLLATE JETTEXT, URL TEXT COLLATE JETTEXT,"
         " Notes TEXT COLLATE JETTEXT, ExpireDate REAL, AssignDate REAL, ShowAccount INTEGER);"
         "INSERT INTO Groups VALUES (1, 'Banking'), (2, 'Shops'), (3, 'Empty');"
         "INSERT INTO Passwords VALUES (10, 1, 'Giro', 'me', 'pw1', 'http://giro.example', NULL, 37330, NULL, -1);"
         "INSERT INTO Passwords VALUES (11, 1, 'savings', 'ME2', 'pw2', NULL, 'old Account', 37331.5, NULL, 0);"
         "INSERT INTO Passwords VALUES (12, 2, 'Books', 'reader', 'Secret', NULL, 'Tuesday', NULL, NULL, -1);");
  }

  // Translates and runs a Jet statement; rows as text, columns joined with "|",
  // Null written as "NULL". Parameters are bound in marker order.
  std::vector<std::string> rows(const std::string& jet, const std::vector<std::string>& values = {},
                                const NameSet& params = {}) {
    // A failed translation is recorded but not fatal, so the caller still gets whatever run
    // returns.
    Translation t;
    Error e;
    EXPECT_TRUE(translateStatement(jet, params, t, e)) << jet << ": " << e.message;
    return run(t.sql, values);
  }

  // Runs SQLite text directly, without translating it. Each value is bound as text to the
  // parameters 1, 2, … in order.
  std::vector<std::string> run(const std::string& sql, const std::vector<std::string>& values = {}) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // A statement that fails to prepare yields no rows at all, so eval turns it into "?".
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      lastError_ = sqlite3_errmsg(db_);
      ADD_FAILURE() << sql << ": " << lastError_;
      return out;
    }
    for (std::size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (c) row += "|";
        const unsigned char* v = sqlite3_column_text(st, c);
        // sqlite3_column_text gives null for a NULL value, written here as "NULL". A REAL keeps
        // SQLite's ".0" on whole numbers, which is how the cases tell a REAL 1024.0 from an
        // INTEGER 3.
        row += v ? reinterpret_cast<const char*>(v) : "NULL";
      }
      out.push_back(row);
    }
    // An error raised while stepping, such as one a Jet function reports, is appended as one
    // "ERROR:" row. Rows already read stay in front of it.
    if (rc != SQLITE_DONE) {
      lastError_ = sqlite3_errmsg(db_);
      out.push_back("ERROR:" + lastError_);
    }
    sqlite3_finalize(st);
    return out;
  }

  // The value of one Jet expression, or "ERROR:<message>".
  std::string eval(const std::string& expr) {
    // A SELECT without FROM gives exactly one row, either its value or the "ERROR:" row. Any other
    // count means something went wrong and gives "?".
    std::vector<std::string> r = rows("SELECT " + expr);
    return r.size() == 1 ? r[0] : "?";
  }

  // Null until SetUp opens the database.
  sqlite3* db_ = nullptr;
  // Keeps the most recent SQLite message from run, for prepare and step failures alike.
  std::string lastError_;
};

using Rows = std::vector<std::string>;

// A plain TEST, with no database: it compares compareJetText directly against the platform's
// case-ignoring string sort.
TEST(JetText, OrdersAsTheLocaleCollationIgnoringCase) {
  const char* samples[] = {"apple", "Apple", "APPLE2", "banana", "b-anana", "banana!", "Banana", "10",   "9",
                           "_x",    "x_",    "x y",    "x",      "",        "ab\tc",   "abc",    "a'bc", "Ärger",
                           "arger", "zebra", "Zz",     "~",      "$5",      "5$",      "a.b",    "a,b"};
  // The 26 samples give 676 ordered pairs, each sample against itself included. Every pair must
  // agree in sign and value with the locale comparison.
  for (const char* a : samples)
    for (const char* b : samples)
      EXPECT_EQ(compareJetText(a, b), compareStringLocale(a, b, kIgnoreCase | kStringSort)) << a << " vs " << b;
  EXPECT_EQ(compareJetText("abc", "ABC"), 0);
  EXPECT_LT(compareJetText("abc", "abd"), 0);
  // The ASCII fast path is required only under the en_US collation locale. Under any other locale
  // this check is skipped.
  if (collationLocale() == "en_US") {
    EXPECT_TRUE(asciiFastPathAvailable());
  }
}

TEST(JetText, FormatsNumbersAndReadsDates) {
  // Whole doubles print without a decimal part, so 2.0 becomes "2" and negative zero "0".
  EXPECT_EQ(numberText(2.0), "2");
  EXPECT_EQ(numberText(1.5), "1.5");
  EXPECT_EQ(numberText(-0.0), "0");
  // 0.1 + 0.2 printing as "0.3" shows the text is rounded to fewer digits than a double holds.
  EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
  // 1e16 switches to Jet's exponent form "1E+16" instead of printing seventeen digits.
  EXPECT_EQ(numberText(1e16), "1E+16");
  struct DateCase {
    const char* text;
    double ole;  // < -1e8: not a date
  } const cases[] = {
      {"3/15/2002", 37330},          {"03/15/2002 2:30:00 PM", 37330 + 14.5 / 24}, {"1998-03-07", 35861},
      {"2002/3/15 14:30", 37330 + 14.5 / 24}, {"15-Mar-2002", 37330},   {"March 15, 2002", 37330},
      {"Mar 15 02", 37330},          {"3/15/29", 47192},                 {"3/15/30", 11032},
      {"12:00 AM", 0},               {"6:00", 0.25},                     {"13/5/2002", 37389},
      {"2/29/2001", -1e9},           {"2/29/2000", 36585},               {"13:00 PM", 13.0 / 24},  {"13:30 AM", 13.5 / 24},
      {"3/15/2002 25:00", -1e9},     {"abc", -1e9},                      {"", -1e9},
      {"1/1/100", -657434},          {"12/31/9999 23:59:59", 2958465 + 86399.0 / 86400},
  };
  // Two-digit years split at 30: "3/15/29" is 47192, in 2029, while "3/15/30" is 11032, in 1930.
  // An hour above 12 is taken as it stands whatever the AM or PM, so "13:30 AM" is 13.5/24.
  // "13/5/2002" is read day first because 13 cannot be a month.
  for (const DateCase& c : cases) {
    double d = 0;
    bool ok = parseDateText(c.text, d);
    if (c.ole < -1e8) {
      EXPECT_FALSE(ok) << c.text;
    } else {
      ASSERT_TRUE(ok) << c.text;
      // The 1e-9 tolerance requires times to come out as exact fractions of a day; 2:30 PM is
      // 14.5/24.
      EXPECT_NEAR(d, c.ole, 1e-9) << c.text;
    }
  }
}

TEST_F(Db, EvaluatesJetFunctions) {
  struct FnCase {
    const char* expr;
    const char* result;
  } const cases[] = {
      // Operators.
      {"\"a\" & Null & \"b\"", "ab"},
      {"Null & Null", "NULL"},
      {"1.5 & \"\"", "1.5"},
      {"2.0 & \"x\"", "2x"},
      {"7 & 2 + 3", "75"},
      {"\"ab\" + \"cd\"", "abcd"},
      {"\"5\" + 2", "7"},
      {"Null + 1", "NULL"},
      {"7 / 2", "3.5"},
      {"7 \\ 2", "3"},
      {"7.5 \\ 2", "4"},
      {"-7 Mod 3", "-1"},
      {"7.5 Mod 2", "0"},
      {"2 ^ 10", "1024.0"},
      {"-2 ^ 2", "-4.0"},
      {"1 / 0", "ERROR:Division by zero"},
      {"1 = 1", "-1"},
      {"1 = 2", "0"},
      {"Not (1 = 2)", "-1"},
      {"True", "-1"},
      {"'abc' = 'ABC'", "-1"},
      {"'abc' < 'ABD'", "-1"},
      {"Null Like 'a'", "NULL"},
      {"'Tuesday' Like '*ues*'", "-1"},
      {"123 Like '1#3'", "-1"},
      {"'a' Like '[a'", "0"},
      {"'fcd' Like \"[abc*\"", "0"},
      {"'b' Like '[z-a]'", "ERROR:Invalid pattern string"},
      {"IIf(1 = 1, 'y', 'n')", "y"},
      {"IIf(Null, 'y', 'n')", "n"},
      {"Nz(Null, 'x')", "x"},
      {"Nz(Null)", ""},
      {"IsNull(Null)", "-1"},
      {"1 Xor 0", "-1"},
      {"(1 = 1) Imp (1 = 2)", "0"},
      // Text.
      {"UCase('straße äb')", "STRAßE ÄB"},
      {"LCase('ÀÉ')", "àé"},
      {"Len('Größe')", "5"},
      {"Len(Null)", "NULL"},
      {"Left('abc', 2)", "ab"},
      {"Right('abc', 5)", "abc"},
      {"Mid('abcdef', 2, 3)", "bcd"},
      {"Mid('abcdef', 4)", "def"},
      {"Mid('abc', 0)", "ERROR:Invalid procedure call or argument"},
      {"Left('abc', -1)", "ERROR:Invalid procedure call or argument"},
      {"'[' & Trim('  a b  ') & '|' & LTrim('  a') & '|' & RTrim('a  ') & ']'", "[a b|a|a]"},
      {"InStr('abcABC', 'C')", "3"},
      {"InStr(4, 'abcABC', 'c')", "6"},
      {"InStr(1, 'abcABC', 'C', 0)", "6"},
      {"InStr('abc', 'x')", "0"},
      {"Space(3) & '|'", "   |"},
      {"String(3, 'xy')", "xxx"},
      {"String(2, 65)", "AA"},
      {"Asc('A')", "65"},
      {"Chr(228)", "ä"},
      {"Chr(128)", "€"},
      {"StrComp('a', 'B')", "-1"},
      // Dates.
      {"Year(#3/15/2002#)", "2002"},
      {"Month(#3/15/2002#)", "3"},
      {"Day('3/15/2002')", "15"},
      {"Hour(#3/15/2002 2:30:00 PM#)", "14"},
      {"Minute(#2:30:15 PM#)", "30"},
      {"Second(#2:30:15 PM#)", "15"},
      {"Weekday(#3/15/2002#)", "6"},
      {"Weekday(#3/15/2002#, 2)", "5"},
      {"DateSerial(2002, 13, 1)", "37622.0"},
      {"DateSerial(2002, 3, 0)", "37315.0"},
      {"TimeSerial(12, 0, 0)", "0.5"},
      {"DateValue('3/15/2002 2:30 PM')", "37330.0"},
      {"DateAdd('m', 1, #1/31/2002#)", "37315.0"},
      {"DateAdd('yyyy', 1, #2/29/2000#)", "36950.0"},
      {"DateAdd('h', 36, #3/15/2002#)", "37331.5"},
      {"DateDiff('d', #1/1/2002#, #3/1/2002#)", "59"},
      {"DateDiff('yyyy', #12/31/2001#, #1/1/2002#)", "1"},
      {"DateDiff('m', #1/31/2002#, #2/1/2002#)", "1"},
      {"DateDiff('ww', #3/15/2002#, #3/17/2002#)", "1"},
      {"DateDiff('h', #3/15/2002 11:59 PM#, #3/16/2002#)", "1"},
      {"DatePart('q', #8/1/2002#)", "3"},
      {"DateAdd('x', 1, #1/1/2002#)", "ERROR:Invalid procedure call or argument"},
      {"Year(Null)", "NULL"},
      {"CDate('3/15/2002')", "37330.0"},
      // Conversions and numbers.
      {"CStr(1.5)", "1.5"},
      {"CStr(Null)", "ERROR:Invalid use of Null"},
      {"CLng(2.5)", "2"},
      {"CLng(3.5)", "4"},
      {"CLng('1,234')", "1234"},
      {"CInt(40000)", "ERROR:Overflow"},
      {"CInt('x')", "ERROR:Type mismatch"},
      {"CDbl('1e3')", "1000.0"},
      {"CBool(5)", "-1"},
      {"CBool('False')", "0"},
      {"CCur(1.23456)", "1.2346"},
      {"IsNumeric('1e3')", "-1"},
      {"IsNumeric('abc')", "0"},
      {"IsNumeric(Null)", "0"},
      {"Abs(-3)", "3"},
      {"Int(-2.5)", "-3.0"},
      {"Fix(-2.5)", "-2.0"},
      {"Round(2.5)", "2.0"},
      {"Round(3.5)", "4.0"},
      {"Round(3.14159, 2)", "3.14"},
      {"Sgn(-4)", "-1"},
      {"Sqr(16)", "4.0"},
      {"Sqr(-1)", "ERROR:Invalid procedure call or argument"},
      {"Val(' 12 34abc')", "1234.0"},
      {"Val('&HFF')", "255.0"},
      {"Str(5)", " 5"},
      {"Str(-5)", "-5"},
      {"Hex(255)", "FF"},
      {"Format(1234.5, '#,##0.00')", "1,234.50"},
      {"Format(5, '0.00;(0.00)')", "5.00"},
      {"Format(-5, '0.00;(0.00)')", "(5.00)"},
      {"Format(0.5, 'Percent')", "50.00%"},
      {"Format(1234.5, 'Currency')", "$1,234.50"},
      {"Format(0, 'Yes/No')", "No"},
      {"Format(#3/15/2002#, 'yyyy-mm-dd')", "2002-03-15"},
      {"Format(#3/15/2002 2:05:09 PM#, 'hh:nn:ss AM/PM')", "02:05:09 PM"},
      {"Format(#3/15/2002#, 'Long Date')", "Friday, March 15, 2002"},
      {"Format(#3/15/2002#, 'Medium Date')", "15-Mar-02"},
      {"Format(#3/15/2002 14:30#, 'General Date')", "3/15/2002 2:30:00 PM"},
      {"Format(#3/15/2002#, 'mmm d, yyyy')", "Mar 15, 2002"},
      {"Format('abc', '>')", "ABC"},
      {"Format(Null, '0')", "NULL"},
  };
  // Each failing case prints its expression, so one wrong function doesn't hide the others.
  for (const FnCase& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
}

// Values keep their Jet type through functions and operators: each case gives
// the value as text (CStr where the type shows in the text) and VarType of the
// expression (0: an error, which has no type).
struct TypedCase {
  // A Jet expression, evaluated through the translator.
  const char* expr;
  // Expected text from eval, including "NULL" or "ERROR:<message>".
  const char* value;
  // Expected VarType result, or 0 to skip that check for an expression that raises an error.
  int varType;
};

// Evaluates each case twice: once as written, and once wrapped in VarType, so the Jet type is
// checked as well as the text. eval comes in as a function because this free helper cannot call
// the fixture's member directly.
void expectTyped(const std::vector<TypedCase>& cases, const std::function<std::string(const std::string&)>& eval) {
  for (const TypedCase& c : cases) {
    EXPECT_EQ(eval(c.expr), c.value) << c.expr;
    if (c.varType) {
      EXPECT_EQ(eval("VarType(" + std::string(c.expr) + ")"), std::to_string(c.varType)) << c.expr;
    }
  }
}

// A date comes back from SQLite as a plain REAL such as 40221.0, yet VarType still reports 7 and
// CStr still writes it as date text. A date plus or minus a number stays a date, but the
// difference of two dates is type 5. DateSerial(10, 2, 12) lands in 2010.
TEST_F(Db, DatesStayDates) {
  expectTyped(
      {
          {"CStr(DateSerial(10, 2, 12))", "2/12/2010", 8},
          {"DateSerial(10, 2, 12)", "40221.0", 7},
          {"CStr(CDate('01/02/2003'))", "1/2/2003", 8},
          {"CDate('01/02/2003')", "37623.0", 7},
          {"IsDate(#01/02/2003#)", "-1", 11},
          {"IsNumeric(#01/02/2003#)", "0", 11},
          {"IsDate('01/02/2003')", "-1", 11},
          {"IsDate(37623)", "0", 11},
          {"CStr(#1/2/2003# + 1)", "1/3/2003", 8},
          {"#1/2/2003# + 1", "37624.0", 7},
          {"1 + #1/2/2003#", "37624.0", 7},
          {"#1/2/2003# - 1", "37622.0", 7},
          {"#1/3/2003# - #1/1/2003#", "2", 5},
          {"#1/2/2003# & ''", "1/2/2003", 8},
          {"CStr(#1/2/2003 14:30#)", "1/2/2003 2:30:00 PM", 8},
          {"CStr(#13:30 AM#)", "1:30:00 PM", 8},
          {"CStr(TimeSerial(14, 30, 0))", "2:30:00 PM", 8},
          {"CStr(DateAdd('d', 1, #1/31/2003#))", "2/1/2003", 8},
          {"CStr(DateValue('3/15/2002 2:30 PM'))", "3/15/2002", 8},
          {"CStr(IIf(1 = 1, #1/2/2003#, Null))", "1/2/2003", 8},
          {"CStr(Nz(Null, #1/2/2003#))", "1/2/2003", 8},
          {"TypeName(CDate(1))", "Date", 8},
      },
      [this](const std::string& e) { return eval(e); });
}

// Whole-number sums widen instead of overflowing: CInt(32767) + CInt(1) becomes a Long (3) of
// 32768, and two Bytes making 300 become an Integer (2). Single plus Integer stays Single (4),
// while Single plus Long becomes Double (5). Currency keeps four decimals, so 1.2346 + 1 is
// 2.2346.
TEST_F(Db, SinglesCurrencyAndWholeNumbersKeepTheirType) {
  expectTyped(
      {
          {"CStr(CSng(0.3))", "0.3", 8},
          {"CSng(0.3) & ''", "0.3", 8},
          {"CStr(CSng(1) / 3)", "0.333333333333333", 8},
          {"CStr(CSng(2.5) + CSng(0.25))", "2.75", 8},
          {"CSng(2.5) + CInt(1)", "3.5", 4},
          {"CSng(2.5) + CLng(1)", "3.5", 5},
          {"CCur(1.23456) + 1", "2.2346", 6},
          {"CInt(1) + CInt(2)", "3", 2},
          {"CInt(32767) + CInt(1)", "32768", 3},
          {"CByte(200) + CByte(100)", "300", 2},
          {"CByte(1)", "1", 17},
          {"CLng(1)", "1", 3},
          {"CBool(1)", "-1", 11},
          {"CStr(CBool(1))", "True", 8},
          {"CStr(1 = 1)", "True", 8},
          {"True & ''", "True", 8},
          {"CStr(1.5)", "1.5", 8},
          {"1.5", "1.5", 5},
          {"'a'", "a", 8},
          {"Null", "NULL", 1},
          {"TypeName(CSng(1))", "Single", 8},
          {"TypeName(CCur(1))", "Currency", 8},
          {"TypeName(CInt(1))", "Integer", 8},
          {"TypeName(CByte(1))", "Byte", 8},
          {"TypeName(CLng(1))", "Long", 8},
          {"TypeName(1.5)", "Double", 8},
          {"TypeName('a')", "String", 8},
          {"TypeName(True)", "Boolean", 8},
          {"TypeName(Null)", "Null", 8},
      },
      [this](const std::string& e) { return eval(e); });
}

// Text that reads as a number joins the arithmetic, thousands separator included: '1,025' + 12 is
// 1037. Non-numeric text on either side of + or - is a Type mismatch, while two texts joined by +
// are concatenated.
TEST_F(Db, PlusAndMinusFollowJetWithText) {
  expectTyped(
      {
          {"12 + 'foo'", "ERROR:Type mismatch", 0},
          {"12 - 'foo'", "ERROR:Type mismatch", 0},
          {"'foo' + 12", "ERROR:Type mismatch", 0},
          {"'1,025' + 12", "1037", 5},
          {"'5' + 2", "7", 5},
          {"'5' - '2'", "3", 5},
          {"'a' + 'b'", "ab", 8},
          {"Null + 1", "NULL", 1},
          {"'a' + Null", "NULL", 1},
          {"2 + 3", "5", 3},
          {"2.5 - 1", "1.5", 5},
      },
      [this](const std::string& e) { return eval(e); });
}

// An index outside 1 to the argument count, such as 0 or 4, gives Null rather than an error; only
// a Null index raises one. Switch returns Null when no condition holds.
TEST_F(Db, ChooseAndSwitchPickTheirValue) {
  expectTyped(
      {
          {"Choose(2, 'a', 'b', 'c')", "b", 8},
          {"Choose(2.4, 'a', 'b', 'c')", "b", 8},
          {"Choose(4, 'a', 'b')", "NULL", 1},
          {"Choose(0, 'a', 'b')", "NULL", 1},
          {"CStr(Choose(1, #1/2/2003#))", "1/2/2003", 8},
          {"Choose(Null, 'a')", "ERROR:Invalid use of Null", 0},
          {"Switch(1 = 2, 'x', 2 = 2, 'y')", "y", 8},
          {"Switch(False, 'x')", "NULL", 1},
      },
      [this](const std::string& e) { return eval(e); });
  // A Switch with a condition but no value is rejected while translating, so it never reaches
  // SQLite.
  Translation t;
  Error e;
  EXPECT_FALSE(translateStatement("SELECT Switch(1 = 1)", {}, t, e));
  EXPECT_EQ(e.daoError, sqlerr::SyntaxErrorExpression);
}

// With first day 1 (Sunday) and first week 2, 1/1/2005 falls in a week with only one day in 2005,
// so it counts as week 52 of 2004. With first day 2 (Monday), Sunday 1/2 closes the week of Monday
// 12/27, which is week 53 under rule 2. Under the default rule it is week 1, making Monday 1/3
// week 2. A first day of 8 or a week rule of 4 is out of range.
TEST_F(Db, DatePartWeekTakesFirstDayAndFirstWeek) {
  struct {
    const char* expr;
    const char* value;
  } const cases[] = {
      // 1 January 2005 is a Saturday; 1 January 2004 a Thursday.
      {"DatePart('ww', #1/1/2005#)", "1"},
      {"DatePart('ww', #1/1/2005#, 1, 1)", "1"},
      {"DatePart('ww', #1/1/2005#, 1, 2)", "52"},
      {"DatePart('ww', #1/1/2005#, 1, 3)", "52"},
      {"DatePart('ww', #1/2/2005#, 1, 3)", "1"},
      {"DatePart('ww', #1/9/2005#, 2, 2)", "1"},
      {"DatePart('ww', #1/2/2005#, 2, 2)", "53"},
      {"DatePart('ww', #1/2/2005#, 2)", "1"},
      {"DatePart('ww', #1/3/2005#, 2)", "2"},
      {"DatePart('ww', #1/1/2004#, 0, 0)", "1"},
      {"DatePart('ww', #1/1/2004#, 8)", "ERROR:Invalid procedure call or argument"},
      {"DatePart('ww', #1/1/2004#, 1, 4)", "ERROR:Invalid procedure call or argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

// @ placeholders fill from the right and pad on the left, so '1234567' leaves the first three
// slots of '(@@@)' blank; ! makes them fill from the left. For text the second section serves
// empty or Null input; for numbers the four sections are positive, negative, zero and Null. Colour
// tags are dropped from the output. 9.999 at two decimals rounds to 10.00 and is scaled again to
// 1.00E+01. Text that isn't a date passes through date formats unchanged, but '3.9' is 3.9 days
// after 30 December 1899, so Short Date shows 1/2/1900.
TEST_F(Db, FormatHandlesTextFormatsSectionsColoursAndScientific) {
  struct {
    const char* expr;
    const char* value;
  } const cases[] = {
      {"Format(0, '@')", "0"},
      {"Format('abc', '@')", "abc"},
      {"Format('ab', '@@@@')", "  ab"},
      {"Format('ab', '!@@@@')", "ab  "},
      {"Format('ab', '&&&&')", "ab"},
      {"Format('5551234567', '(@@@) @@@-@@@@')", "(555) 123-4567"},
      {"Format('1234567', '(@@@) @@@-@@@@')", "(   ) 123-4567"},
      {"Format('abc', '>@')", "ABC"},
      {"Format('ABC', '<@@@')", "abc"},
      {"Format(Null, '@')", ""},
      {"Format('', '@;\"empty\"')", "empty"},
      {"Format(Null, '@;\"none\"')", "none"},
      {"Format(Null, '0;(0);\"zero\";\"nil\"')", "nil"},
      {"Format(0, '0;(0);\"zero\";\"nil\"')", "zero"},
      {"Format(-3, '0;(0);\"zero\";\"nil\"')", "(3)"},
      {"Format(5, '[Red]0.00')", "5.00"},
      {"Format(-5, '0.00;[Yellow](0.00)')", "(5.00)"},
      {"Format(5, '[Blue]0;[Red]-0')", "5"},
      {"Format(5, '!0.00')", "5.00"},
      {"Format(34223, '0.###E-0')", "3.422E4"},
      {"Format(34223, '0.00E+00')", "3.42E+04"},
      {"Format(0.000123, '0.00E+00')", "1.23E-04"},
      {"Format(0.000123, '0.00E-00')", "1.23E-04"},
      {"Format(9.999, '0.00E+00')", "1.00E+01"},
      {"Format(-1234.5, '0.0E+0')", "-1.2E+3"},
      {"Format('abc', 'Short Date')", "abc"},
      {"Format('abc', 'Currency')", "abc"},
      {"Format('abc', 'yyyy')", "abc"},
      {"Format('3.9', 'Short Date')", "1/2/1900"},
      {"Format('3.9', '0.00')", "3.90"},
      {"Format(#3/15/2002#)", "3/15/2002"},
      {"Format(CSng(0.3))", "0.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

// Code 3 capitalises the first letter of each word, lowers the rest and keeps runs of spaces. Code
// 64 leaves the text as it is, while codes such as 12 and 256 are rejected.
TEST_F(Db, StrConvChangesCase) {
  struct {
    const char* expr;
    const char* value;
  } const cases[] = {
      {"StrConv('hello wORLD', 1)", "HELLO WORLD"},
      {"StrConv('hello wORLD', 2)", "hello world"},
      {"StrConv('hello wORLD  again', 3)", "Hello World  Again"},
      {"StrConv('ärger', 3)", "Ärger"},
      {"StrConv('abc', 64)", "abc"},
      {"StrConv(Null, 1)", "NULL"},
      {"StrConv('abc', Null)", "ERROR:Invalid use of Null"},
      {"StrConv('abc', 12)", "ERROR:Invalid procedure call or argument"},
      {"StrConv('abc', 256)", "ERROR:Invalid procedure call or argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

// Money paid out comes back negative, so borrowing 10000 gives Pmt -1037.03. At a zero rate Pmt
// falls back to plain division, 1000 / 10 gives -100. SYD's first year is 22500 × 10 / 55 =
// 4090.91 and its tenth is 22500 / 55 = 409.09. DDB's first year is 2400 × 2 / 10 = 480. Period 0,
// a period past the life and a life of 0 all raise errors.
TEST_F(Db, FinancialFunctionsGiveTheAnnuityFigures) {
  struct {
    const char* expr;
    const char* value;
  } const cases[] = {
      {"Round(Pmt(0.08 / 12, 10, 10000), 2)", "-1037.03"},
      {"Round(Pmt(0, 10, 1000), 2)", "-100.0"},
      {"Round(PV(0.08 / 12, 240, 500), 2)", "-59777.15"},
      {"Round(FV(0.06 / 12, 10, -200, -500, 1), 2)", "2581.4"},
      {"Round(FV(0, 10, -200), 2)", "2000.0"},
      {"Round(NPer(0.12 / 12, -100, -1000, 10000, 1), 4)", "59.6739"},
      {"Round(Rate(48, -200, 8000), 6)", "0.007701"},
      {"Round(IPmt(0.1 / 12, 1, 36, 8000), 2)", "-66.67"},
      {"Round(PPmt(0.1 / 12, 1, 24, 2000), 2)", "-75.62"},
      {"Round(IPmt(0.1 / 12, 1, 36, 8000, 0, 1), 2)", "0.0"},
      {"SLN(30000, 7500, 10)", "2250.0"},
      {"Round(SYD(30000, 7500, 10, 1), 2)", "4090.91"},
      {"Round(SYD(30000, 7500, 10, 10), 2)", "409.09"},
      {"DDB(2400, 300, 10, 1)", "480.0"},
      {"Round(DDB(2400, 300, 10, 10), 2)", "22.12"},
      {"Pmt(Null, 10, 1000)", "ERROR:Invalid use of Null"},
      {"IPmt(0.1, 0, 10, 1000)", "ERROR:Invalid procedure call or argument"},
      {"SYD(100, 10, 5, 6)", "ERROR:Invalid procedure call or argument"},
      {"SLN(100, 10, 0)", "ERROR:Invalid procedure call or argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

// Ends given high first are swapped before comparing. The CInt and Trim cases make the ends
// computed values instead of literals, so that order is only known when the row runs. Text ends
// compare ignoring case, and a Null on any side gives Null.
TEST_F(Db, BetweenTakesItsEndsInEitherOrder) {
  struct {
    const char* expr;
    const char* value;
  } const cases[] = {
      {"5 Between 1 And 10", "-1"},
      {"5 Between 10 And 1", "-1"},
      {"11 Between 10 And 1", "0"},
      {"5 Not Between 10 And 1", "0"},
      {"5 Between CInt(10) And CInt(1)", "-1"},
      {"0 Between CInt(10) And CInt(1)", "0"},
      {"'b' Between 'C' And 'a'", "-1"},
      {"'b' Between Trim('C') And Trim('a')", "-1"},
      {"#1/5/2003# Between #1/10/2003# And #1/1/2003#", "-1"},
      {"Null Between 1 And 2", "NULL"},
      {"5 Between Null And 1", "NULL"},
      {"5 Between IIf(1 = 1, Null, 0) And 1", "NULL"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.expr;
}

// The tolerance of 1e-6 of a day, about 0.09 seconds, allows for rounding in the values SQLite
// returns as text.
TEST_F(Db, NowDateAndTimeAreLocalOleDates) {
  double before = oleDateNow();
  Rows r = rows("SELECT Now(), Date(), Time()");
  double after = oleDateNow();
  ASSERT_EQ(r.size(), 1u);
  // Row text is "now|today|time"; the three fields are cut apart at the separators.
  double now = std::stod(r[0].substr(0, r[0].find('|')));
  EXPECT_GE(now, before - 1e-6);
  EXPECT_LE(now, after + 1e-6);
  std::string rest = r[0].substr(r[0].find('|') + 1);
  double today = std::stod(rest.substr(0, rest.find('|')));
  double time = std::stod(rest.substr(rest.find('|') + 1));
  EXPECT_EQ(today, std::floor(now));
  EXPECT_GE(time, 0.0);
  EXPECT_LT(time, 1.0);
}

// For group 1, n is 2, 4, 4 with mean 10/3 and squared deviations summing to 8/3. Var divides by 2
// to give 1.333…, VarP divides by 3 to give 0.888…, and StDevP is its root, 0.9428…. First and
// Last give 'first' and 'last' around the Null row, and Count skips that Null. A single-row group
// has no sample variance (Null) but zero spread. Aggregates over no rows give Null, even Sum.
TEST_F(Db, AggregatesKeepJetsFirstLastAndSpread) {
  exec("CREATE TABLE v (g INTEGER, x, n REAL);"
       "INSERT INTO v VALUES (1, 'first', 2), (1, NULL, 4), (1, 'last', 4), (2, 'only', 5);");
  EXPECT_EQ(rows("SELECT g, First(x), Last(x), Count(x), Var(n), StDevP(n), VarP(n) FROM v GROUP BY g ORDER BY g"),
            (Rows{"1|first|last|2|1.33333333333333|0.942809041582063|0.888888888888889", "2|only|only|1|NULL|0.0|0.0"}));
  EXPECT_EQ(rows("SELECT First(x), Sum(n), Min(x), Max(x) FROM v WHERE g = 9"), (Rows{"NULL|NULL|NULL|NULL"}));
  // StDev over text values fails at run time, so the only row is the "ERROR:" row.
  EXPECT_EQ(rows("SELECT StDev(x) FROM v"), (Rows{"ERROR:Type mismatch"}));
  // A statement that fails while First/Last hold values gives them back.
  EXPECT_EQ(rows("SELECT First(x), Last(x), StDev(x) FROM v WHERE x Is Not Null"), (Rows{"ERROR:Type mismatch"}));
}

// The unique index uses the column's JETTEXT collation, so 'ABC' counts as a duplicate of 'abc'.
TEST_F(Db, JetTextIgnoresCaseInEqualityOrderAndUniqueIndexes) {
  exec("CREATE TABLE w (Name TEXT COLLATE JETTEXT);"
       "CREATE UNIQUE INDEX wName ON w (Name);"
       "INSERT INTO w VALUES ('banana'), ('Apple'), ('cherry'), ('apple2'), ('a-b'), ('abc');");
  EXPECT_NE(sqlite3_exec(db_, "INSERT INTO w VALUES ('ABC')", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_extended_errcode(db_), SQLITE_CONSTRAINT_UNIQUE);
  EXPECT_EQ(rows("SELECT Name FROM w ORDER BY Name"), (Rows{"a-b", "abc", "Apple", "apple2", "banana", "cherry"}));
  EXPECT_EQ(rows("SELECT Name FROM w WHERE Name = 'APPLE'"), (Rows{"Apple"}));
  EXPECT_EQ(rows("SELECT Name FROM w WHERE Name In ('CHERRY', 'x')"), (Rows{"cherry"}));
  // Only banana falls in range: 'cherry' sorts after 'C' because it is longer, and the comparison
  // ignores case.
  EXPECT_EQ(rows("SELECT Name FROM w WHERE Name Between 'B' And 'C'"), (Rows{"banana"}));
  // No column collation on either side: the translator adds it.
  EXPECT_EQ(rows("SELECT Name FROM w WHERE UCase(Name) = 'apple'"), (Rows{"Apple"}));
  EXPECT_EQ(rows("SELECT Name & '' AS n FROM w WHERE Name Like 'A*' ORDER BY Name & ''"),
            (Rows{"a-b", "abc", "Apple", "apple2"}));
}

// The pattern comes from a column, so each row is matched against its own pattern. The row whose
// pattern is NULL matches neither Like nor Not Like, so of five rows two match and two fail.
TEST_F(Db, LikeTakesEachRowsOwnPattern) {
  exec("CREATE TABLE lp (v TEXT, p TEXT);"
       "INSERT INTO lp VALUES ('abc', 'a*'), ('abc', 'b*'), ('a1', 'a#'), ('ab', '[!a]*'), ('x', NULL);");
  // a# matches 'a1' and a* matches 'abc'; b* and [!a]* do not.
  EXPECT_EQ(rows("SELECT p FROM lp WHERE v Like p ORDER BY p"), (Rows{"a#", "a*"}));
  EXPECT_EQ(rows("SELECT Count(*) FROM lp WHERE v Not Like p"), (Rows{"2"}));
}

TEST_F(Db, RunsTheProgramsStatements) {
  makeSchema();
  // The find statement of scope "All", with a lower-case hit in Notes.
  std::string find =
      "SELECT Groups.GroupID, Passwords.PasswordID,Groups.Name, Passwords.Description, Passwords.ID, "
      "Passwords.Password, Passwords.URL, Passwords.Notes FROM Groups INNER JOIN Passwords ON Groups.GroupID = "
      "Passwords.GroupID WHERE (((Groups.Name) Like \"*T*\")) OR (((Passwords.Description) Like \"*T*\")) OR "
      "(((Passwords.Password) Like \"*T*\")) OR (((Passwords.ID) Like \"*T*\")) OR (((Passwords.URL) Like \"*T*\")) "
      "OR(((Passwords.Notes) Like \"*T*\"));";
  // The find statement has no ORDER BY, so the hits are sorted before comparing. Row 10 matches
  // through its URL, row 11 through the lower-case t in Notes, and row 12 through Password and
  // Notes.
  Rows hits = rows(find);
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (Rows{"1|10|Banking|Giro|me|pw1|http://giro.example|NULL",
                              "1|11|Banking|savings|ME2|pw2|NULL|old Account",
                              "2|12|Shops|Books|reader|Secret|NULL|Tuesday"}));
  EXPECT_EQ(rows("SELECT Passwords.PasswordID FROM Groups INNER JOIN Passwords ON Groups.GroupID = Passwords.GroupID "
                 "WHERE (Passwords.Password Like \"*SEC*\");"),
            (Rows{"12"}));
  // A "#" in the text matches one digit.
  EXPECT_EQ(rows("SELECT PasswordID FROM Passwords WHERE ID Like '*me#*'"), (Rows{"11"}));
  // Expired accounts: an expiry date in the past, oldest first; no date never expires.
  EXPECT_EQ(rows("SELECT Groups.GroupID, Groups.Name, Passwords.PasswordID, Passwords.Description, "
                 "Passwords.ExpireDate\r\nFROM Groups INNER JOIN Passwords ON Groups.GroupID = Passwords.GroupID\r\n"
                 "WHERE (((Passwords.ExpireDate)<=Now()))\r\n"
                 "ORDER BY Passwords.ExpireDate, Groups.Name,Passwords.Description;"),
            (Rows{"1|Banking|10|Giro|37330.0", "1|Banking|11|savings|37331.5"}));
  // The report of all groups: grouped by name, then description ignoring case.
  EXPECT_EQ(rows("SELECT Groups.Name, Passwords.Description FROM Groups INNER JOIN Passwords ON Groups.GroupID = "
                 "Passwords.GroupID ORDER BY Groups.Name,Passwords.Description"),
            (Rows{"Banking|Giro", "Banking|savings", "Shops|Books"}));
  // A double-quoted string is a Jet text literal here, and = ignores case through the column's
  // collation.
  EXPECT_EQ(rows("Select Name from Groups where Name = \"banking\""), (Rows{"Banking"}));
  // Date literals against stored OLE dates.
  EXPECT_EQ(rows("SELECT PasswordID FROM Passwords WHERE ExpireDate <= #03/15/2002#"), (Rows{"10"}));
  EXPECT_EQ(rows("SELECT PasswordID FROM Passwords WHERE ExpireDate >= #3/16/2002 12:00:00 PM#"), (Rows{"11"}));
  // Jet's True is -1, the value stored in ShowAccount.
  EXPECT_EQ(rows("SELECT PasswordID FROM Passwords WHERE ShowAccount = True ORDER BY PasswordID"), (Rows{"10", "12"}));
  exec("CREATE TABLE T (a)");
  exec("INSERT INTO T VALUES (1), (2)");
  Translation t;
  Error e;
  // Jet's "Delete *" and a bracketed table name must translate into a statement SQLite accepts.
  ASSERT_TRUE(translateStatement("Delete * from [T]", {}, t, e));
  exec(t.sql);
  EXPECT_EQ(rows("SELECT Count(*) FROM T"), (Rows{"0"}));
}

// Three unknown names need three failing prepares and one that succeeds, which fits within the
// five rounds.
TEST_F(Db, FindsParametersThroughSqlitesOwnError) {
  // The store's loop: prepare, read "no such column: X", translate again with X.
  makeSchema();
  const char* jet =
      "SELECT Description FROM Passwords WHERE GroupId = Par_1 AND [Min Date] <= Now() AND Passwords.Nothing "
      "Is Null ORDER BY Description";
  NameSet found;
  Translation t;
  Error e;
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(translateStatement(jet, found, t, e)) << e.message;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_finalize(st);
      break;
    }
    std::string msg = sqlite3_errmsg(db_);
    ASSERT_EQ(msg.rfind("no such column: ", 0), 0u) << msg;
    // The fixed prefix "no such column: " is 16 characters, so the rest is the unknown name. It is
    // added to the set so the next translation treats it as a parameter.
    found.insert(msg.substr(16));
  }
  // Parameters are listed in the order their markers appear in the statement, not the order the
  // names were found.
  EXPECT_EQ(t.parameters, (std::vector<std::string>{"Par_1", "Min Date", "Passwords.Nothing"}));
  // With three text values the last binding is an empty string, not Null, so "Passwords.Nothing Is
  // Null" fails and no rows come back.
  EXPECT_EQ(run(t.sql, {"1", "1", ""}), (Rows{}));
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, t.sql.c_str(), -1, &st, nullptr), SQLITE_OK);
  // Binding an integer group 1, date 0.0 and a Null lets every condition hold for group 1's
  // accounts, in Description order.
  sqlite3_bind_int(st, 1, 1);
  sqlite3_bind_double(st, 2, 0.0);
  sqlite3_bind_null(st, 3);
  std::vector<std::string> got;
  while (sqlite3_step(st) == SQLITE_ROW) got.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  EXPECT_EQ(got, (std::vector<std::string>{"Giro", "savings"}));
}

TEST_F(Db, SelectInfoBuildsAKeyset) {
  makeSchema();
  Translation t;
  Error e;
  // Par_1 is known in advance, so one translation suffices.
  ASSERT_TRUE(translateStatement("select * from passwords where GroupId = Par_1 order by Description",
                                 [] {
                                   NameSet s;
                                   s.insert("Par_1");
                                   return s;
                                 }(),
                                 t, e));
  std::string keyed = t.sql;
  // selectListOffset is where the select list starts in t.sql, so inserting there puts the rowid
  // first in each row.
  keyed.insert(t.select->selectListOffset, "[passwords].rowid AS kh_rowid__, ");
  Rows r = run(keyed, {"1"});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].substr(0, 3), "10|");
  EXPECT_EQ(r[1].substr(0, 3), "11|");
  // The from, where and orderBy pieces rebuild a query over the same rows, giving the keyset of
  // rowids in the same order.
  EXPECT_EQ(run("SELECT rowid FROM " + t.select->from + " WHERE " + t.select->where + " ORDER BY " +
                    t.select->orderBy,
                {"1"}),
            (Rows{"10", "11"}));
}

TEST_F(Db, RunsJoinsUnionsAndSubqueries) {
  makeSchema();
  // RIGHT JOIN keeps every group, the one without accounts too.
  EXPECT_EQ(rows("SELECT Groups.Name, Count(Passwords.PasswordID) AS n FROM Passwords RIGHT JOIN Groups ON "
                 "Passwords.GroupID = Groups.GroupID GROUP BY Groups.Name ORDER BY Groups.Name"),
            (Rows{"Banking|2", "Empty|0", "Shops|1"}));
  // Banking is left out whatever its case. Group 3 has no accounts, so its row shows Null for both
  // selected columns; Empty sorts before Shops.
  EXPECT_EQ(rows("SELECT g.Name, p.Description FROM (Groups AS g INNER JOIN Passwords AS p ON g.GroupID = p.GroupID) "
                 "RIGHT JOIN Groups AS h ON h.GroupID = g.GroupID WHERE h.Name <> 'banking' ORDER BY h.Name"),
            (Rows{"NULL|NULL", "Shops|Books"}));
  // DISTINCTROW keeps one row per group although each group has several accounts.
  EXPECT_EQ(rows("SELECT DISTINCTROW Groups.Name FROM Groups INNER JOIN Passwords ON Groups.GroupID = "
                 "Passwords.GroupID ORDER BY Groups.Name"),
            (Rows{"Banking", "Shops"}));
  EXPECT_EQ(rows("SELECT Name FROM Groups UNION SELECT Description FROM Passwords ORDER BY Name"),
            (Rows{"Banking", "Books", "Empty", "Giro", "savings", "Shops"}));
  // 34 percent of three rows is 1.02 rows, and two rows come back, so a part row counts as a whole
  // one.
  EXPECT_EQ(rows("SELECT TOP 34 PERCENT PasswordID FROM Passwords ORDER BY PasswordID DESC"), (Rows{"12", "11"}));
  // The accounts' group ids are 1, 1 and 2. Only group 3 exceeds all of them, and only group 1 is
  // below at least one of them.
  EXPECT_EQ(rows("SELECT Name FROM Groups WHERE GroupID > ALL (SELECT GroupID FROM Passwords)"), (Rows{"Empty"}));
  EXPECT_EQ(rows("SELECT Name FROM Groups WHERE GroupID < ANY (SELECT GroupID FROM Passwords) ORDER BY Name"),
            (Rows{"Banking"}));
  EXPECT_EQ(rows("SELECT Name FROM Groups WHERE NOT EXISTS (SELECT * FROM Passwords WHERE Passwords.GroupID = "
                 "Groups.GroupID)"),
            (Rows{"Empty"}));
  EXPECT_EQ(rows("SELECT q.n FROM (SELECT Name AS n FROM Groups WHERE GroupID In (1, 3)) AS q ORDER BY q.n"),
            (Rows{"Banking", "Empty"}));
  Translation t;
  Error e;
  // The DELETE with a join and aliases must remove only the rows of the joined group; 'BANKING'
  // matches regardless of case.
  ASSERT_TRUE(translateStatement("DELETE p.* FROM Passwords AS p INNER JOIN Groups AS g ON p.GroupID = g.GroupID "
                                 "WHERE g.Name = 'BANKING'",
                                 {}, t, e));
  exec(t.sql);
  EXPECT_EQ(rows("SELECT PasswordID FROM Passwords"), (Rows{"12"}));
  // The alias in the UPDATE must resolve to Passwords, and & must append the text in place.
  ASSERT_TRUE(translateStatement("UPDATE Passwords AS p SET p.ID = p.ID & '!' WHERE p.GroupID = 2", {}, t, e));
  exec(t.sql);
  EXPECT_EQ(rows("SELECT ID FROM Passwords"), (Rows{"reader!"}));
  ASSERT_TRUE(translateStatement("INSERT INTO Groups (Name) VALUES ('Cards')", {}, t, e));
  exec(t.sql);
  // The new row is found with different case, through the column's collation.
  EXPECT_EQ(rows("SELECT Count(*) FROM Groups WHERE Name = 'cards'"), (Rows{"1"}));
}

}  // namespace
}  // namespace kh::store::jet
