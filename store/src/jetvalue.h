// Jet values inside SQLite: how a value keeps its Jet type between the store's
// SQL functions, and the conversions every function family shares.
//
// SQLite knows Null, integers, reals and text. A value that Jet types more
// finely (Date, Single, Currency, Integer, Byte, Boolean) carries its Jet
// type as the SQLite subtype of a function result, which SQLite passes on from
// one function to the next, through CASE, subqueries and min/max. Columns and
// literals carry none: the translator wraps such an operand of a function in
// kh_t(value, type) where it knows the type. A value without a subtype takes
// its type from its kind: integers are Long, reals Double, text Text.
//
// Errors Jet raises at run time (type mismatch, overflow, invalid use of Null,
// invalid procedure call, division by zero) fail the statement with Jet's
// message.
#pragma once

#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/oledate.h"

namespace kh::store::jet {

using Ctx = sqlite3_context;
using Val = sqlite3_value;

// Jet's types, numbered as VarType numbers them.
enum class JetType : unsigned {
  Unknown = 0,  // no subtype: the kind of the SQLite value decides
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  Text = 8,
  Boolean = 11,
  Byte = 17,
};

// The Jet type of a value: its subtype, else what its SQLite kind stands for.
JetType typeOf(Val* v);
// Whether a type is one of Jet's numbers (Boolean and Date are not).
bool isNumericType(JetType t);

// Results that carry their Jet type.
void resultTyped(Ctx* c, double value, JetType type);
void resultWhole(Ctx* c, std::int64_t value, JetType type);
void resultDate(Ctx* c, double oleDate);
void resultText(Ctx* c, const std::string& s);
void resultBool(Ctx* c, bool b);

bool isNull(Val* v);
bool anyNull(int argc, Val** argv);
bool isText(Val* v);

void fail(Ctx* c, const char* message);
inline constexpr const char* kTypeMismatch = "Type mismatch";
inline constexpr const char* kInvalidCall = "Invalid procedure call or argument";
inline constexpr const char* kInvalidNull = "Invalid use of Null";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kDivisionByZero = "Division by zero";

inline constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
bool fitsInt64(double x);

// The bytes of a text value as they are.
std::string_view rawText(Val* v);
// The text of a value as Jet converts it (CStr, &): Null gives "", a Date its
// general date text, a Boolean "True" or "False", a Single seven significant
// digits, other numbers fifteen.
std::string textOf(Val* v);

// A text read as a number the way Jet's conversions read it: blanks around,
// a sign, a currency sign, thousands separators, a decimal point, an exponent
// (E or D), or &H / &O integers.
bool textToNumber(std::string_view s, double& out);

// A number of either SQLite kind.
struct Number {
  bool isInt = false;
  std::int64_t i = 0;
  double d = 0;
  double real() const { return isInt ? static_cast<double>(i) : d; }
};

// Converts a non-null value to a number; on failure sets the error.
bool numberOf(Ctx* c, Val* v, Number& out);
bool realOf(Ctx* c, Val* v, double& out);
// A non-null value rounded (half to even) to a whole number within [lo, hi].
bool wholeOf(Ctx* c, Val* v, std::int64_t& out, double lo = -kInt64Limit, double hi = kInt64Limit - 1024);
// A non-null value as an OLE date: numbers as they are, text read as a number
// or else as a date.
bool dateOf(Ctx* c, Val* v, double& out);
bool partsOf(Ctx* c, double d, DateTimeParts& p);
bool splitOf(Ctx* c, double d, std::int64_t& day, std::int64_t& ms);
// An optional whole-number argument; `fallback` when absent or Null.
int optionalInt(Ctx* c, int argc, Val** argv, int index, int fallback, bool& ok);

// Text helpers.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
char32_t upperCase(char32_t c);
char32_t lowerCase(char32_t c);
bool asciiIEquals(std::string_view a, std::string_view b);
std::string_view trimBlanks(std::string_view s);
// Round half to even, as Jet's conversions and Round do.
double roundHalfEven(double x);

// A number as Jet turns it into text (CStr, & and Like): at most 15 significant
// digits, no trailing zeros, "1E+16" style exponents, "-0" written as "0".
std::string numberText(double value);
// A Single as text: at most 7 significant digits.
std::string singleText(double value);

// Reads the text of a date or date-time as Jet's #...# literals and CDate do:
// "3/15/2002", "3/15/2002 2:30:00 PM", "1998-03-07", "2002/3/15 14:30",
// "15-Mar-2002", "March 15, 2002", "3/15" (this year), "14:30" (time only, on
// 30 December 1899). Month/day/year order; a first number above 12 with a second
// of at most 12 is read day/month. Two-digit years 00-29 are 2000-2029, 30-99 are
// 1930-1999. False for anything else or a date that does not exist.
bool parseDateText(std::string_view text, double& oleDate);

// The calendar.
std::int64_t floorDiv(std::int64_t a, std::int64_t b);
bool validDay(std::int64_t day);
// Day number of a calendar date, the month and day allowed to run over (month 13
// is January of the next year, day 0 the last day of the month before).
bool serialDay(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t& out);
// 1 = Sunday ... 7 = Saturday.
int weekdayOf(std::int64_t day);
int weekdayFrom(std::int64_t day, int firstDay);
// The index of the week (starting on firstDay) a day lies in.
std::int64_t weekIndex(std::int64_t day, int firstDay);
std::int64_t dayOfYear(const DateTimeParts& p);

// Date texts: names, "m/d/yyyy", "h:nn:ss AM", and the general date (the date,
// the time, or both, as the value holds them).
extern const char* const kDayNames[7];
extern const char* const kMonthNames[12];
std::string two(int v);
std::string shortDate(const DateTimeParts& p);
std::string longTime(const DateTimeParts& p);
std::string generalDate(double d, const DateTimeParts& p);

}  // namespace kh::store::jet
