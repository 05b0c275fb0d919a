/*
 * This provides the shared value handling behind the store's Jet functions: UTF-8 decoding and
 * case mapping, a Jet-style parser for date text, and conversions from SQLite values to Jet
 * numbers, whole numbers, dates and text. A Jet type travels on SQLite results as a value subtype.
 * resultTyped and resultWhole attach it, and typeOf reads it back, falling back to the storage
 * class when no known subtype is present. Failures set an SQLite error on the context and return
 * false, so every caller checks the result and returns. The operator and conversion callbacks
 * registered through valueFunctions come last.
 */
#include "jetvalue.h"

#include <unicode/uchar.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "jetcollate.h"
#include "jetfunctiontable.h"
#include "like.h"
#include "platform/ansi.h"

namespace kh::store::jet {

// ===========================================================================
// Text helpers
// ===========================================================================


// Decodes UTF-8 into code points; a malformed byte becomes U+FFFD.
std::u32string decode(std::string_view s) {
  // s.size() bounds the result from above, because each code point takes at least one byte.
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    i += codePointAt(s, i, cp);
    out.push_back(cp);
  }
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) kh::appendUtf8(out, c);
  return out;
}

// ICU's simple per-character mapping never changes the number of code points, so callers can map
// characters in place.
char32_t upperCase(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
char32_t lowerCase(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

// Only the ASCII letters A–Z fold; every other byte must match exactly. That is enough for the
// English month names and keywords compared here.
bool asciiIEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Form feed and vertical tab do not count as blanks here.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Round half to even, as Jet's conversions and Round do.
double roundHalfEven(double x) {
  // Examples: 2.5 gives floor 2 with diff 0.5, and 2 is even, so 2. 3.5 gives 4. -2.5 gives floor
  // -3, which is odd because fmod gives -1, so the result is -2.
  double r = std::floor(x);
  double diff = x - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

// This guards each double-to-int64 cast below; the lower bound is inclusive and the upper bound
// exclusive.
bool fitsInt64(double x) { return x >= -kInt64Limit && x < kInt64Limit; }


// %.15G gives 15 significant digits, drops trailing zeros and switches to exponent form for very
// large or small values, so 0.1 + 0.2 prints "0.3". Zero is handled first so that -0.0 prints "0"
// and not "-0".
std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (value == 0.0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  return buf;
}

// ===========================================================================
// Date text
// ===========================================================================


int monthFromName(std::string_view w) {
  // This accepts a three-letter abbreviation, the full name, or "Sept", in any case. Other
  // prefixes such as "Janu" give 0, and so does anything shorter than three letters. A match gives
  // the month 1–12.
  static const char* const names[12] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    std::string_view full = names[m];
    if (w.size() > full.size()) continue;
    if (asciiIEquals(w, full.substr(0, w.size())) && (w.size() == 3 || w.size() == full.size() ||
                                                       (m == 8 && w.size() == 4)))  // "Sept"
      return m + 1;
  }
  return 0;
}

int currentYear() {
  DateTimeParts p;
  // If today's date cannot be split into parts, the year falls back to 2000.
  if (kh::oleDateToParts(kh::oleDateToday(), p)) return p.year;
  return 2000;
}

int expandYear(int year, int digits) {
  // This is the two-digit year window: 0–29 become 2000–2029 and 30–99 become 1930–1999. A year
  // written with three or more digits is kept as written, so "0099" stays 99.
  if (digits <= 2 && year < 100) return year < 30 ? 2000 + year : 1900 + year;
  return year;
}


// The text is first cut into tokens: numbers, runs of ASCII letters, separators (/ - .) and
// colons. Spaces, commas and tabs are skipped, and any other character fails the parse. A second
// pass takes a number followed by a colon or by AM/PM as the time. Other numbers become date
// parts, and a word must be the single month name. The date parts are then assigned by count and
// by which of them looks like a year.
bool parseDateText(std::string_view text, double& oleDate) {
  struct Tok {
    enum Kind { Num, Word, Sep, Colon } kind;
    int value = 0;
    int digits = 0;
    std::string_view word;
  };
  std::vector<Tok> toks;
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == ' ' || c == ',' || c == '\t') {
      ++i;
    } else if (c >= '0' && c <= '9') {
      std::size_t j = i;
      int v = 0;
      while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
        // More than nine digits fail, which keeps v within int.
        if (j - i >= 9) return false;
        v = v * 10 + (text[j] - '0');
        ++j;
      }
      // The written width is kept because isYear and expandYear depend on it: "05" counts as a
      // day, while "005" counts as a year.
      toks.push_back({Tok::Num, v, static_cast<int>(j - i), {}});
      i = j;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      std::size_t j = i;
      while (j < text.size() && ((text[j] >= 'A' && text[j] <= 'Z') || (text[j] >= 'a' && text[j] <= 'z'))) ++j;
      toks.push_back({Tok::Word, 0, 0, text.substr(i, j - i)});
      i = j;
    } else if (c == '/' || c == '-' || c == '.') {
      toks.push_back({Tok::Sep, 0, 0, {}});
      ++i;
    } else if (c == ':') {
      toks.push_back({Tok::Colon, 0, 0, {}});
      ++i;
    } else {
      return false;
    }
  }

  struct DateNum {
    int value, digits;
  };
  std::vector<DateNum> nums;
  int monthName = 0;
  bool haveTime = false;
  int hour = 0, minute = 0, second = 0, ampm = 0;  // ampm: 1 AM, 2 PM
  auto ampmOf = [](std::string_view w) {
    if (asciiIEquals(w, "am") || asciiIEquals(w, "a")) return 1;
    if (asciiIEquals(w, "pm") || asciiIEquals(w, "p")) return 2;
    return 0;
  };
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Tok& t = toks[i];
    bool colonNext = i + 1 < toks.size() && toks[i + 1].kind == Tok::Colon;
    bool ampmNext = i + 1 < toks.size() && toks[i + 1].kind == Tok::Word && ampmOf(toks[i + 1].word) != 0;
    if (t.kind == Tok::Num && (colonNext || ampmNext)) {
      // Only one time is allowed; a second hour-like number fails the parse.
      if (haveTime) return false;
      haveTime = true;
      hour = t.value;
      if (colonNext) {
        if (i + 2 >= toks.size() || toks[i + 2].kind != Tok::Num) return false;
        minute = toks[i + 2].value;
        i += 2;
        if (i + 1 < toks.size() && toks[i + 1].kind == Tok::Colon) {
          if (i + 2 >= toks.size() || toks[i + 2].kind != Tok::Num) return false;
          second = toks[i + 2].value;
          i += 2;
        }
      }
      // AM or PM may follow the hour directly ("3 PM") or come after the minutes or seconds
      // ("3:15:20 pm").
      if (i + 1 < toks.size() && toks[i + 1].kind == Tok::Word && ampmOf(toks[i + 1].word) != 0) {
        ampm = ampmOf(toks[i + 1].word);
        ++i;
      }
    } else if (t.kind == Tok::Num) {
      nums.push_back({t.value, t.digits});
    } else if (t.kind == Tok::Word) {
      int m = monthFromName(t.word);
      // An unknown word fails the parse, and so do a second month name and an AM/PM word that does
      // not follow a number.
      if (m == 0 || monthName != 0) return false;
      monthName = m;
    } else if (t.kind == Tok::Colon) {
      // A colon with no number before it cannot start a time.
      return false;
    }
  }

  int year = 0, month = 0, day = 0;
  // A number is a year when it has three or more digits or is above 31, so 2020 and 45 count as
  // years and 12 does not.
  auto isYear = [](const DateNum& n) { return n.digits >= 3 || n.value > 31; };
  if (monthName != 0) {
    month = monthName;
    // With a month name and two numbers, the year may come first ("2020 Mar 5") or last ("Mar 5,
    // 2020"). One number gives day 1 of that year ("March 2020"), or that day in the current year
    // ("March 5").
    if (nums.size() == 2) {
      if (isYear(nums[0]) && !isYear(nums[1])) {
        year = expandYear(nums[0].value, nums[0].digits);
        day = nums[1].value;
      } else {
        day = nums[0].value;
        year = expandYear(nums[1].value, nums[1].digits);
      }
    } else if (nums.size() == 1) {
      if (isYear(nums[0])) {
        year = expandYear(nums[0].value, nums[0].digits);
        day = 1;
      } else {
        day = nums[0].value;
        year = currentYear();
      }
    } else {
      return false;
    }
  } else if (nums.size() == 3) {
    // Three numbers are read as Y/M/D when the first looks like a year, and as M/D/Y otherwise.
    // Month and day swap when only that order can be valid: "25/12/2020" gives month 12, day 25.
    if (isYear(nums[0])) {
      year = expandYear(nums[0].value, nums[0].digits);
      month = nums[1].value;
      day = nums[2].value;
    } else {
      month = nums[0].value;
      day = nums[1].value;
      year = expandYear(nums[2].value, nums[2].digits);
      if (month > 12 && day <= 12) std::swap(month, day);
    }
  } else if (nums.size() == 2) {
    // Two numbers are month and year with day 1 ("3/2020" or "2020/3"), or month and day in the
    // current year ("3/25").
    if (isYear(nums[1])) {
      month = nums[0].value;
      year = expandYear(nums[1].value, nums[1].digits);
      day = 1;
    } else if (isYear(nums[0])) {
      year = expandYear(nums[0].value, nums[0].digits);
      month = nums[1].value;
      day = 1;
    } else {
      month = nums[0].value;
      day = nums[1].value;
      year = currentYear();
      if (month > 12 && day <= 12) std::swap(month, day);
    }
  } else if (nums.empty() && haveTime) {
    // A time with no date falls on day 0 of the OLE calendar, 30 December 1899.
    year = 1899;
    month = 12;
    day = 30;
  } else {
    return false;
  }

  if (haveTime) {
    // AM or PM after a 24-hour time (13:00 AM) is passed over, as Jet does.
    if (ampm != 0 && hour <= 12) {
      // 3 PM becomes 15 and 12 AM becomes 0. 12 PM and 1 AM stay as they are.
      if (ampm == 2 && hour < 12) hour += 12;
      if (ampm == 1 && hour == 12) hour = 0;
    }
    // Only the time fields are checked here. Whether the year, month and day form a date is left
    // to oleDateFromParts, whose result is returned.
    if (hour > 23 || minute > 59 || second > 59) return false;
  }
  DateTimeParts parts;
  parts.year = year;
  parts.month = month;
  parts.day = day;
  parts.hour = hour;
  parts.minute = minute;
  parts.second = second;
  return kh::oleDateFromParts(parts, oleDate);
}

// ===========================================================================
// SQL values
// ===========================================================================



bool isNull(Val* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

bool anyNull(int argc, Val** argv) {
  for (int i = 0; i < argc; ++i)
    if (isNull(argv[i])) return true;
  return false;
}

// A length of -1 makes SQLite read the message up to its terminating NUL.
void fail(Ctx* c, const char* message) { sqlite3_result_error(c, message, -1); }

std::string_view rawText(Val* v) {
  // Text is fetched before its byte count, the order SQLite requires. The view points into
  // SQLite's memory for this value and must not outlive the callback.
  const unsigned char* t = sqlite3_value_text(v);
  int n = sqlite3_value_bytes(v);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)};
}

// The text of a value as Jet converts it (Null gives "").
std::string textOf(Val* v) {
  // Blob bytes are taken as they are. Numbers are formatted by their Jet type: a Date as a general
  // date, a Boolean as True or False, a Single to 7 digits, an SQLite integer exactly, and any
  // other real to 15 digits.
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return {};
    case SQLITE_BLOB: {
      const void* b = sqlite3_value_blob(v);
      int n = sqlite3_value_bytes(v);
      return b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(n)) : std::string();
    }
    case SQLITE_TEXT: return std::string(rawText(v));
    default: break;
  }
  switch (typeOf(v)) {
    case JetType::Date: {
      double d = sqlite3_value_double(v);
      DateTimeParts p;
      if (kh::oleDateToParts(d, p)) return generalDate(d, p);
      // A date number that cannot be split into parts prints as a plain number.
      return numberText(d);
    }
    case JetType::Boolean: return sqlite3_value_double(v) != 0 ? "True" : "False";
    case JetType::Single: return singleText(sqlite3_value_double(v));
    default:
      if (sqlite3_value_type(v) == SQLITE_INTEGER) return std::to_string(sqlite3_value_int64(v));
      return numberText(sqlite3_value_double(v));
  }
}

JetType typeOf(Val* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return JetType::Null;
    case SQLITE_TEXT:
    case SQLITE_BLOB: return JetType::Text;
    default: break;
  }
  // A number's subtype decides its type only when it names one of the eight types listed. Values
  // read from a table carry no subtype and fall through to the storage-class rule below.
  switch (static_cast<JetType>(sqlite3_value_subtype(v))) {
    case JetType::Integer: return JetType::Integer;
    case JetType::Long: return JetType::Long;
    case JetType::Single: return JetType::Single;
    case JetType::Double: return JetType::Double;
    case JetType::Currency: return JetType::Currency;
    case JetType::Date: return JetType::Date;
    case JetType::Boolean: return JetType::Boolean;
    case JetType::Byte: return JetType::Byte;
    default: break;
  }
  if (sqlite3_value_type(v) == SQLITE_INTEGER) {
    std::int64_t i = sqlite3_value_int64(v);
    // An integer outside the 32-bit range cannot be a Long, so 5000000000 counts as Double.
    return i >= INT32_MIN && i <= INT32_MAX ? JetType::Long : JetType::Double;
  }
  return JetType::Double;
}

bool isNumericType(JetType t) {
  switch (t) {
    case JetType::Integer:
    case JetType::Long:
    case JetType::Single:
    case JetType::Double:
    case JetType::Currency:
    case JetType::Byte: return true;
    default: return false;
  }
}

// Double for a real and Long for an integer are what typeOf assumes when there is no subtype, so
// those two are written without one.
void resultTyped(Ctx* c, double value, JetType type) {
  sqlite3_result_double(c, value);
  if (type != JetType::Double) sqlite3_result_subtype(c, static_cast<unsigned>(type));
}

void resultWhole(Ctx* c, std::int64_t value, JetType type) {
  sqlite3_result_int64(c, value);
  if (type != JetType::Long) sqlite3_result_subtype(c, static_cast<unsigned>(type));
}

void resultDate(Ctx* c, double oleDate) { resultTyped(c, oleDate, JetType::Date); }

bool isText(Val* v) { return sqlite3_value_type(v) == SQLITE_TEXT; }

std::string singleText(double value) {
  if (std::isnan(value) || std::isinf(value) || value == 0.0) return numberText(value);
  char buf[64];
  // Seven significant digits match Single precision. NaN, infinity and zero share numberText's
  // spellings.
  std::snprintf(buf, sizeof buf, "%.7G", value);
  return buf;
}

void resultText(Ctx* c, const std::string& s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, because s is usually a temporary owned by the
  // caller.
  sqlite3_result_text(c, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Jet's truth values are -1 and 0, tagged with the Boolean type.
void resultBool(Ctx* c, bool b) { resultWhole(c, b ? -1 : 0, JetType::Boolean); }

// A text read as a number the way Jet's conversions read it: blanks around,
// a sign, a currency sign, thousands separators, a decimal point, an exponent
// (E or D), or &H / &O integers.
bool textToNumber(std::string_view s, double& out) {
  // Parentheses make a number negative, and a minus sign inside them cancels out: "(5)" gives -5
  // and "(-5)" gives 5. A "$" may follow the sign, as in "-$5".
  s = trimBlanks(s);
  if (s.empty()) return false;
  bool negative = false;
  bool parens = false;
  if (s.front() == '(' && s.back() == ')') {
    parens = true;
    s = trimBlanks(s.substr(1, s.size() - 2));
  }
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s = trimBlanks(s.substr(1));
  }
  if (!s.empty() && s.front() == '$') s = trimBlanks(s.substr(1));
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    std::string_view digits = s.substr(2);
    // At most 11 digits are read, and the value must fit in 32 bits.
    if (digits.empty() || digits.size() > 11) return false;
    std::uint64_t v = 0;
    for (char c : digits) {
      // 99 marks a character that is not a digit, so the base test below refuses it.
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
      if (d >= base) return false;
      v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    }
    if (v > 0xFFFFFFFFull) return false;
    // Like Jet, 16- and 32-bit hex literals with the top bit set are negative.
    double r = digits.size() <= 4 && v >= 0x8000 ? static_cast<double>(static_cast<std::int64_t>(v) - 0x10000)
               : v >= 0x80000000ull ? static_cast<double>(static_cast<std::int64_t>(v) - 0x100000000ll)
                                    : static_cast<double>(v);
    out = negative != parens ? -r : r;
    return true;
  }
  std::string clean;
  bool digit = false, point = false, exponent = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      clean.push_back(c);
    } else if (c == ',' && !point && !exponent && digit) {
      continue;
    } else if (c == '.' && !point && !exponent) {
      point = true;
      clean.push_back(c);
    } else if ((c == 'e' || c == 'E' || c == 'd' || c == 'D') && digit && !exponent) {
      exponent = true;
      clean.push_back('e');
      if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) clean.push_back(s[++i]);
      if (i + 1 >= s.size() || s[i + 1] < '0' || s[i + 1] > '9') return false;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  char* end = nullptr;
  double r = std::strtod(clean.c_str(), &end);
  // strtod must consume the whole text, and a result that is too large, such as "1e400", fails.
  if (!end || *end != '\0' || !std::isfinite(r)) return false;
  out = (negative != parens) ? -r : r;
  return true;
}


// Converts a non-null value to a number; on failure sets the error.
bool numberOf(Ctx* c, Val* v, Number& out) {
  // Integers and reals are taken as stored. A blob or text is read through textToNumber, and a
  // whole result below 2^53 is marked as an integer, so "42" behaves like 42 in the integer paths.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out.isInt = true;
      out.i = sqlite3_value_int64(v);
      return true;
    case SQLITE_FLOAT:
      out.isInt = false;
      out.d = sqlite3_value_double(v);
      return true;
    case SQLITE_NULL: fail(c, kInvalidNull); return false;
    default: {
      double d = 0;
      if (!textToNumber(textOf(v), d)) {
        fail(c, kTypeMismatch);
        return false;
      }
      out.isInt = false;
      out.d = d;
      if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) {
        out.isInt = true;
        out.i = static_cast<std::int64_t>(d);
      }
      return true;
    }
  }
}

bool realOf(Ctx* c, Val* v, double& out) {
  Number n;
  if (!numberOf(c, v, n)) return false;
  out = n.real();
  return true;
}

// A non-null value rounded (half to even) to a whole number within [lo, hi].
bool wholeOf(Ctx* c, Val* v, std::int64_t& out, double lo, double hi) {
  // An integer is range-checked exactly. A real is rounded half to even first, so 2.5 gives 2 and
  // 3.5 gives 4. fitsInt64 protects the cast when lo and hi are wider than int64. Any failure sets
  // the overflow error.
  Number n;
  if (!numberOf(c, v, n)) return false;
  if (n.isInt) {
    if (static_cast<double>(n.i) < lo || static_cast<double>(n.i) > hi) {
      fail(c, kOverflow);
      return false;
    }
    out = n.i;
    return true;
  }
  double r = roundHalfEven(n.d);
  if (!std::isfinite(r) || r < lo || r > hi || !fitsInt64(r)) {
    fail(c, kOverflow);
    return false;
  }
  out = static_cast<std::int64_t>(r);
  return true;
}

// A non-null value as an OLE date: numbers as they are, text read as a number
// or else as a date.
bool dateOf(Ctx* c, Val* v, double& out) {
  int t = sqlite3_value_type(v);
  // Numbers are taken as OLE dates without a range check; callers such as fnCDate check the range.
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
    out = sqlite3_value_double(v);
    return true;
  }
  if (t == SQLITE_NULL) {
    fail(c, kInvalidNull);
    return false;
  }
  // Text that reads as a number is that number ("3.9" is not 9 March).
  std::string s = textOf(v);
  if (textToNumber(s, out)) return true;
  // trimBlanks also strips CR and LF, which the date tokenizer would refuse.
  if (parseDateText(trimBlanks(s), out)) return true;
  fail(c, kTypeMismatch);
  return false;
}

bool partsOf(Ctx* c, double d, DateTimeParts& p) {
  // A date outside the convertible range is reported as an invalid call.
  if (!kh::oleDateToParts(d, p)) {
    fail(c, kInvalidCall);
    return false;
  }
  return true;
}

bool splitOf(Ctx* c, double d, std::int64_t& day, std::int64_t& ms) {
  if (!kh::oleDateSplit(d, day, ms)) {
    fail(c, kInvalidCall);
    return false;
  }
  return true;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  // This rounds toward negative infinity, unlike C++ division: floorDiv(-7, 12) is -1, where -7 /
  // 12 is 0.
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool validDay(std::int64_t day) { return day >= kh::kOleFirstDay && day <= kh::kOleLastDay; }

// Day number of a calendar date, the month and day allowed to run over (month 13
// is January of the next year, day 0 the last day of the month before).
bool serialDay(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t& out) {
  // The month is normalized through a count of months. Year 2020, month 13 gives m0 = 24252, which
  // is January 2021. Month 0 gives December 2019. Day 0 is one before the first, the last day of
  // the month before. The normalized year must lie in 100–9999, and the resulting day must be a
  // valid OLE day.
  std::int64_t m0 = year * 12 + (month - 1);
  std::int64_t y = floorDiv(m0, 12);
  std::int64_t m = m0 - y * 12 + 1;
  if (y < 100 || y > 9999) return false;
  DateTimeParts p;
  p.year = static_cast<int>(y);
  p.month = static_cast<int>(m);
  p.day = 1;
  double first = 0;
  if (!kh::oleDateFromParts(p, first)) return false;
  out = static_cast<std::int64_t>(first) + (day - 1);
  return validDay(out);
}

// 1 = Sunday ... 7 = Saturday; day 0 (30 December 1899) was a Saturday.
int weekdayOf(std::int64_t day) { return static_cast<int>(((day + 6) % 7 + 7) % 7) + 1; }

int weekdayFrom(std::int64_t day, int firstDay) {
  // A firstDay outside 1–7 falls back to Sunday. The weekday is then renumbered so firstDay counts
  // as 1: a Monday with firstDay 2 gives 1. Here weekdayOf(0) is 7 (Saturday) and weekdayOf(1) is
  // 1; the double modulo keeps negative days in range.
  if (firstDay < 1 || firstDay > 7) firstDay = 1;
  return (weekdayOf(day) - firstDay + 7) % 7 + 1;
}

// The index of the week (starting on firstDay) a day lies in.
std::int64_t weekIndex(std::int64_t day, int firstDay) {
  // Day k in 1–7 has weekday k, so weeks start on the days congruent to firstDay. floorDiv keeps
  // days before the first such start in negative weeks: weekIndex(0, 1) is -1.
  if (firstDay < 1 || firstDay > 7) firstDay = 1;
  std::int64_t start = 1 + (firstDay - 1);  // day 1 (31 December 1899) was a Sunday
  return floorDiv(day - start, 7);
}

std::int64_t dayOfYear(const DateTimeParts& p) {
  std::int64_t jan1 = 0, day = 0;
  serialDay(p.year, 1, 1, jan1);
  serialDay(p.year, p.month, p.day, day);
  // 1 January gives 1, and 31 December of a leap year gives 366.
  return day - jan1 + 1;
}

int optionalInt(Ctx* c, int argc, Val** argv, int index, int fallback, bool& ok) {
  ok = true;
  // A missing or Null argument takes the fallback. Otherwise the value is rounded within ±1e9, and
  // a failure sets ok to false with the error already set.
  if (index >= argc || isNull(argv[index])) return fallback;
  std::int64_t v = 0;
  if (!wholeOf(c, argv[index], v, -1e9, 1e9)) {
    ok = false;
    return fallback;
  }
  return static_cast<int>(v);
}

const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

std::string two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string formatDateCustom(double d, std::string_view fmt);

std::string shortDate(const DateTimeParts& p) {
  // The date is written without zero padding, month first: 3/5/2020.
  return std::to_string(p.month) + "/" + std::to_string(p.day) + "/" + std::to_string(p.year);
}

std::string longTime(const DateTimeParts& p) {
  // The time uses a 12-hour clock with the hour unpadded: hour 0 prints "12:05:09 AM" and hour 13
  // prints "1:05:09 PM".
  int h = p.hour % 12 == 0 ? 12 : p.hour % 12;
  return std::to_string(h) + ":" + two(p.minute) + ":" + two(p.second) + (p.hour < 12 ? " AM" : " PM");
}

std::string generalDate(double d, const DateTimeParts& p) {
  std::int64_t day = 0, ms = 0;
  kh::oleDateSplit(d, day, ms);
  // With no time part only the date prints. On day 0 only the time prints, so a time-only value
  // never shows 12/30/1899.
  if (ms == 0) return shortDate(p);
  if (day == 0) return longTime(p);
  return shortDate(p) + " " + longTime(p);
}


namespace {

// ---------------------------------------------------------------------------
// Operators

void fnCat(Ctx* c, int argc, Val** argv) {
  // Null operands are skipped, and the result is Null only when every operand is Null:
  // kh_cat(Null, 'a') gives 'a'.
  bool all = true;
  std::string out;
  for (int i = 0; i < argc; ++i) {
    if (isNull(argv[i])) continue;
    all = false;
    out += textOf(argv[i]);
  }
  if (all) sqlite3_result_null(c);
  else resultText(c, out);
}

// The type of a sum or difference of two numbers: the more precise of the two
// in Jet's order Byte, Integer, Long, Single, Double, Currency (Boolean counts
// as Integer, text read as a number as Double; Single with Long gives Double).
JetType arithmeticType(JetType a, JetType b) {
  // Date, Text and any other type rank as Double (5). Examples: Byte with Integer gives Integer,
  // and Integer with Currency gives Currency.
  auto rank = [](JetType t) {
    switch (t) {
      case JetType::Byte: return 1;
      case JetType::Boolean:
      case JetType::Integer: return 2;
      case JetType::Long: return 3;
      case JetType::Single: return 4;
      case JetType::Currency: return 6;
      default: return 5;
    }
  };
  int r = std::max(rank(a), rank(b));
  if (r == 4 && std::min(rank(a), rank(b)) == 3) r = 5;
  // Index 0 is never produced because the ranks start at 1.
  static const JetType byRank[] = {JetType::Byte, JetType::Byte,   JetType::Integer, JetType::Long,
                                   JetType::Single, JetType::Double, JetType::Currency};
  return byRank[r];
}

// A whole-number result in the narrowest of `type` and wider types that holds it.
void resultArithmetic(Ctx* c, double value, JetType type) {
  // A result that does not fit widens from Byte to Integer to Long, and beyond 32 bits it falls
  // through to Double. With Byte operands, 200 + 100 gives the Integer 300 and 0 - 1 gives the
  // Integer -1. With Integer operands, 30000 + 30000 gives the Long 60000.
  if (type == JetType::Byte && value >= 0 && value <= 255) return resultWhole(c, static_cast<std::int64_t>(value), type);
  if ((type == JetType::Byte || type == JetType::Integer) && value >= -32768 && value <= 32767)
    return resultWhole(c, static_cast<std::int64_t>(value), JetType::Integer);
  if ((type == JetType::Byte || type == JetType::Integer || type == JetType::Long) && value >= INT32_MIN &&
      value <= INT32_MAX)
    return resultWhole(c, static_cast<std::int64_t>(value), JetType::Long);
  if (type == JetType::Single) {
    // A Single past float's range overflows; otherwise the result is rounded to float precision.
    // Currency is rounded half to even to four decimal places.
    if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return fail(c, kOverflow);
    return resultTyped(c, static_cast<double>(static_cast<float>(value)), JetType::Single);
  }
  if (type == JetType::Currency) return resultTyped(c, roundHalfEven(value * 10000.0) / 10000.0, type);
  if (!std::isfinite(value)) return fail(c, kOverflow);
  // A whole Double goes out as an SQLite integer that keeps the type Double, so
  // that it prints as Jet prints it ("7", not "7.0").
  if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
    return resultWhole(c, static_cast<std::int64_t>(value), JetType::Double);
  resultTyped(c, value, JetType::Double);
}

// "+" where an operand may be text: two texts concatenate; otherwise text must
// read as a number (else "Type mismatch"), and a Date plus a number is a Date.
void fnAdd(Ctx* c, int, Val** argv) {
  // Two texts concatenate: "1" + "2" gives "12". Text with a number must read as a number, so "1"
  // + 2 gives 3, typed Double because text ranks as Double. The types are taken before realOf,
  // which does not return them.
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  if (isText(argv[0]) && isText(argv[1])) return resultText(c, textOf(argv[0]) + textOf(argv[1]));
  JetType ta = typeOf(argv[0]), tb = typeOf(argv[1]);
  double a = 0, b = 0;
  if (!realOf(c, argv[0], a) || !realOf(c, argv[1], b)) return;
  if (ta == JetType::Date || tb == JetType::Date) return resultDate(c, a + b);
  resultArithmetic(c, a + b, arithmeticType(ta, tb));
}

// "-": a Date less a Date is the number of days between, a Date less a number
// a Date; text must read as a number.
void fnSub(Ctx* c, int, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  JetType ta = typeOf(argv[0]), tb = typeOf(argv[1]);
  double a = 0, b = 0;
  if (!realOf(c, argv[0], a) || !realOf(c, argv[1], b)) return;
  // A Date less a Date is a Double count of days; a Date less a number is still a Date.
  if (ta == JetType::Date && tb == JetType::Date) return resultArithmetic(c, a - b, JetType::Double);
  if (ta == JetType::Date || tb == JetType::Date) return resultDate(c, a - b);
  resultArithmetic(c, a - b, arithmeticType(ta, tb));
}

// kh_lo(a, b) and kh_hi(a, b): the lower and the higher of two Between ends
// (Null when either is), texts in Jet's text order, numbers below texts.
template <bool High>
void fnLowHigh(Ctx* c, int, Val** argv) {
  // Texts compare in Jet order, a number sorts below any text, and two numbers compare as reals.
  // kh_lo(5, 'a') gives 5. On a tie kh_hi returns the second argument and kh_lo the first.
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  int order = 0;
  bool ta = isText(argv[0]), tb = isText(argv[1]);
  if (ta && tb) order = compareJetText(rawText(argv[0]), rawText(argv[1]));
  else if (ta || tb) order = ta ? 1 : -1;
  else {
    double a = sqlite3_value_double(argv[0]), b = sqlite3_value_double(argv[1]);
    order = a < b ? -1 : a > b ? 1 : 0;
  }
  sqlite3_result_value(c, argv[(order > 0) == High ? 0 : 1]);
}

// kh_t(value, type): the value with the Jet type the translator knows it has
// (a column's declared type, a date or Boolean literal).
void fnTyped(Ctx* c, int, Val** argv) {
  // The value passes through unchanged. A subtype is attached only to numbers, because typeOf
  // decides Text and Null from the storage class and ignores the subtype there. The second
  // argument is the type code.
  int kind = sqlite3_value_type(argv[0]);
  sqlite3_result_value(c, argv[0]);
  if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
    sqlite3_result_subtype(c, static_cast<unsigned>(sqlite3_value_int(argv[1])));
}

void fnDiv(Ctx* c, int, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  double a = 0, b = 0;
  if (!realOf(c, argv[0], a) || !realOf(c, argv[1], b)) return;
  if (b == 0) return fail(c, kDivisionByZero);
  // The quotient is always a real with no subtype, so 4 / 2 reads back as the Double 2.
  sqlite3_result_double(c, a / b);
}

void fnIntDiv(Ctx* c, int, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  std::int64_t a = 0, b = 0;
  if (!wholeOf(c, argv[0], a) || !wholeOf(c, argv[1], b)) return;
  if (b == 0) return fail(c, kDivisionByZero);
  if (a == std::numeric_limits<std::int64_t>::min() && b == -1) return fail(c, kOverflow);
  sqlite3_result_int64(c, a / b);
}

void fnMod(Ctx* c, int, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  std::int64_t a = 0, b = 0;
  if (!wholeOf(c, argv[0], a) || !wholeOf(c, argv[1], b)) return;
  if (b == 0) return fail(c, kDivisionByZero);
  // Anything Mod -1 is 0, and returning early avoids INT64_MIN % -1, which is undefined in C++.
  // Otherwise the sign follows the dividend: -7 Mod 3 gives -1.
  if (b == -1) return sqlite3_result_int64(c, 0);
  sqlite3_result_int64(c, a % b);
}

void fnPow(Ctx* c, int, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  double a = 0, b = 0;
  if (!realOf(c, argv[0], a) || !realOf(c, argv[1], b)) return;
  double r = std::pow(a, b);
  // A negative base with a fractional exponent, such as (-8) ^ (1/3), gives NaN and so an invalid
  // call; an infinite result overflows.
  if (std::isnan(r)) return fail(c, kInvalidCall);
  if (std::isinf(r)) return fail(c, kOverflow);
  sqlite3_result_double(c, r);
}


// ---------------------------------------------------------------------------
// Conversions and numbers

void fnCStr(Ctx* c, int, Val** argv) {
  // Unlike textOf, which turns Null into "", CStr refuses Null.
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  resultText(c, textOf(argv[0]));
}

template <long long Lo, long long Hi>
void fnCWhole(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  std::int64_t v = 0;
  if (!wholeOf(c, argv[0], v, static_cast<double>(Lo), static_cast<double>(Hi))) return;
  // Hi picks the result type: 255 gives Byte, 32767 gives Integer, and anything else Long.
  // CInt(2.5) gives 2 and CByte(-1) overflows.
  resultWhole(c, v, Hi == 255 ? JetType::Byte : Hi == 32767 ? JetType::Integer : JetType::Long);
}

void fnCDbl(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  // A real with no subtype reads back as Double, even when the input was an integer.
  sqlite3_result_double(c, d);
}

void fnCSng(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return fail(c, kOverflow);
  resultTyped(c, static_cast<double>(static_cast<float>(d)), JetType::Single);
}

void fnCCur(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  if (std::fabs(d) > 922337203685477.5807) return fail(c, kOverflow);
  // The value is rounded half to even to four decimal places: 1.23456 gives 1.2346.
  resultTyped(c, roundHalfEven(d * 10000.0) / 10000.0, JetType::Currency);
}

void fnCDate(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  double d = 0;
  DateTimeParts p;
  if (!dateOf(c, argv[0], d)) return;
  // dateOf accepts any number, so the range is checked here and a date that cannot be split
  // overflows.
  if (!kh::oleDateToParts(d, p)) return fail(c, kOverflow);
  resultDate(c, d);
}

void fnCBool(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  if (isText(argv[0])) {
    // "True" and "False" in any case, with blanks around them, are recognized first. Other text
    // must read as a number and is True when nonzero: "0" gives False and "abc" a type mismatch.
    std::string s = textOf(argv[0]);
    std::string_view t = trimBlanks(s);
    if (asciiIEquals(t, "true")) return resultBool(c, true);
    if (asciiIEquals(t, "false")) return resultBool(c, false);
  }
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  resultBool(c, d != 0);
}

void fnIsNumeric(Ctx* c, int, Val** argv) {
  JetType t = typeOf(argv[0]);
  // Null, Date and blob values give False without looking at their contents. Text counts when
  // textToNumber reads it, so "$1,000" gives True.
  if (isNumericType(t) || t == JetType::Boolean) return resultBool(c, true);
  if (t != JetType::Text) return resultBool(c, false);
  double d = 0;
  resultBool(c, textToNumber(textOf(argv[0]), d));
}

void fnIsDate(Ctx* c, int, Val** argv) {
  JetType t = typeOf(argv[0]);
  if (t == JetType::Date) return resultBool(c, true);
  // Only Date-typed values and text that parses as a date count. IsDate("3.9") is True, read as 9
  // March, although CDate("3.9") gives the number 3.9 because dateOf tries the number first.
  if (t != JetType::Text) return resultBool(c, false);
  double d = 0;
  std::string s = textOf(argv[0]);
  resultBool(c, parseDateText(trimBlanks(s), d));
}

// VarType: Jet's number for the type of a value.
void fnVarType(Ctx* c, int, Val** argv) { sqlite3_result_int(c, static_cast<int>(typeOf(argv[0]))); }

// TypeName: the name of the type of a value.
void fnTypeName(Ctx* c, int, Val** argv) {
  switch (typeOf(argv[0])) {
    case JetType::Null: return resultText(c, "Null");
    case JetType::Integer: return resultText(c, "Integer");
    case JetType::Long: return resultText(c, "Long");
    case JetType::Single: return resultText(c, "Single");
    case JetType::Currency: return resultText(c, "Currency");
    case JetType::Date: return resultText(c, "Date");
    case JetType::Text: return resultText(c, "String");
    case JetType::Boolean: return resultText(c, "Boolean");
    case JetType::Byte: return resultText(c, "Byte");
    // Double and any type not listed above give "Double".
    default: return resultText(c, "Double");
  }
}

// Choose(index, a, b, ...): the choice the index (rounded) names, Null outside them.
void fnChoose(Ctx* c, int argc, Val** argv) {
  // The index is rounded, then picks argv[i]: Choose(2, 'a', 'b') gives 'b', and Choose(1.5, 'a',
  // 'b') rounds to 2. An index of 0, or one past the last choice, gives Null.
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  std::int64_t i = 0;
  if (!wholeOf(c, argv[0], i, -2147483648.0, 2147483647.0)) return;
  if (i < 1 || i >= argc) return sqlite3_result_null(c);
  sqlite3_result_value(c, argv[i]);
}

void fnAbs(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  Number n;
  if (!numberOf(c, argv[0], n)) return;
  // The minimum int64 has no positive int64 counterpart, so it goes through double.
  if (n.isInt && n.i != std::numeric_limits<std::int64_t>::min()) return sqlite3_result_int64(c, n.i < 0 ? -n.i : n.i);
  sqlite3_result_double(c, std::fabs(n.real()));
}

template <bool Floor>
void fnIntFix(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  Number n;
  if (!numberOf(c, argv[0], n)) return;
  // Int floors and Fix truncates: Int(-2.5) is -3 and Fix(-2.5) is -2. Whole numbers, including
  // text such as "3", pass through.
  if (n.isInt) return sqlite3_result_int64(c, n.i);
  sqlite3_result_double(c, Floor ? std::floor(n.d) : std::trunc(n.d));
}

void fnRound(Ctx* c, int argc, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  bool ok = true;
  int places = optionalInt(c, argc, argv, 1, 0, ok);
  if (!ok) return;
  // Places must be 0–15, and integers come back unchanged. Round(2.5) gives 2, and Round(0.125, 2)
  // scales to 12.5, rounds to 12 and gives 0.12. If scaling overflows to infinity, the value is
  // returned as it was.
  if (places < 0 || places > 15) return fail(c, kInvalidCall);
  Number n;
  if (!numberOf(c, argv[0], n)) return;
  if (n.isInt) return sqlite3_result_int64(c, n.i);
  double scale = std::pow(10.0, places);
  double r = roundHalfEven(n.d * scale) / scale;
  if (!std::isfinite(r)) r = n.d;
  sqlite3_result_double(c, r);
}

void fnSgn(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  sqlite3_result_int(c, d > 0 ? 1 : d < 0 ? -1 : 0);
}

template <int Which>
void fnMath(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  if (!realOf(c, argv[0], d)) return;
  double r = 0;
  // The template argument picks Sqr, Exp, Log, Sin, Cos, Tan or, for any other value, Atn, as the
  // table registers them. A negative square root and a log of zero or less are invalid calls; a
  // result that is not finite, such as Exp(1000), overflows.
  switch (Which) {
    case 0:
      if (d < 0) return fail(c, kInvalidCall);
      r = std::sqrt(d);
      break;
    case 1: r = std::exp(d); break;
    case 2:
      if (d <= 0) return fail(c, kInvalidCall);
      r = std::log(d);
      break;
    case 3: r = std::sin(d); break;
    case 4: r = std::cos(d); break;
    case 5: r = std::tan(d); break;
    default: r = std::atan(d); break;
  }
  if (!std::isfinite(r)) return fail(c, kOverflow);
  sqlite3_result_double(c, r);
}

// Val: the number at the start of a text, blanks anywhere passed over.
void fnVal(Ctx* c, int, Val** argv) {
  // Blanks are removed before reading, so Val(" 1 2 3abc") gives 123. A text with no leading
  // digits, such as "abc", gives 0, and a number too large to be finite overflows.
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  std::string s;
  for (char ch : textOf(argv[0]))
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') s.push_back(ch);
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    std::size_t k = 2;
    int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    while (k < s.size() && std::strchr(base == 16 ? "0123456789abcdefABCDEF" : "01234567", s[k])) ++k;
    double r = 0;
    // The longest run of valid digits after &H or &O goes through textToNumber, so Val("&HFFFFzz")
    // gives -1. A prefix with no digits, or more than 11 digits, gives 0.
    if (k > 2 && textToNumber(s.substr(0, k), r)) return sqlite3_result_double(c, r);
    return sqlite3_result_double(c, 0);
  }
  std::size_t k = 0;
  std::string num;
  if (k < s.size() && (s[k] == '-' || s[k] == '+')) num.push_back(s[k++]);
  bool digits = false, point = false;
  while (k < s.size()) {
    if (s[k] >= '0' && s[k] <= '9') {
      digits = true;
      num.push_back(s[k++]);
    } else if (s[k] == '.' && !point) {
      point = true;
      num.push_back(s[k++]);
    } else {
      break;
    }
  }
  if (digits && k < s.size() && (s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D')) {
    std::size_t e = k + 1;
    std::string ex = "e";
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ex.push_back(s[e++]);
    std::size_t firstDigit = e;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ex.push_back(s[e++]);
    // The exponent is added only when digits follow it, so Val("2e") gives 2 and Val("1.5e2x")
    // gives 150.
    if (e > firstDigit) num += ex;
  }
  double r = digits ? std::strtod(num.c_str(), nullptr) : 0.0;
  if (!std::isfinite(r)) return fail(c, kOverflow);
  sqlite3_result_double(c, r);
}

void fnStr(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  Number n;
  if (!numberOf(c, argv[0], n)) return;
  std::string s = n.isInt ? std::to_string(n.i) : numberText(n.d);
  // A non-negative number gets a leading space where a minus sign would go: Str(5) is " 5" and
  // Str(-5) is "-5".
  if (s[0] != '-') s.insert(s.begin(), ' ');
  resultText(c, s);
}

template <int Base>
void fnHexOct(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::int64_t v = 0;
  if (!wholeOf(c, argv[0], v, -2147483648.0, 4294967295.0)) return;
  // A negative value in the 16-bit range wraps to 16 bits, and any other negative value wraps to
  // 32: Hex(-1) is "FFFF" and Hex(-40000) is "FFFF63C0".
  std::uint64_t u = v >= 0 ? static_cast<std::uint64_t>(v)
                   : v >= -32768 ? static_cast<std::uint64_t>(v + 65536)
                                 : static_cast<std::uint64_t>(v + 4294967296ll);
  char buf[32];
  std::snprintf(buf, sizeof buf, Base == 16 ? "%llX" : "%llo", static_cast<unsigned long long>(u));
  resultText(c, buf);
}


// Operator rows have an empty Jet name and are called only under their kh_ names. CVDate registers
// the same kh_cdate callback as CDate. A maximum of -1 marks kh_cat and choose, which take any
// number of arguments.
const FunctionEntry kFunctions[] = {
    // The translator's operators.
    {{"", "kh_cat", 1, -1, F, T}, fnCat, nullptr, T},
    {{"", "kh_add", 2, 2, F, F}, fnAdd, nullptr, T},
    {{"", "kh_sub", 2, 2, F, F}, fnSub, nullptr, T},
    {{"", "kh_t", 2, 2, F, F}, fnTyped, nullptr, T},
    {{"", "kh_lo", 2, 2, F, F}, fnLowHigh<false>, nullptr, T},
    {{"", "kh_hi", 2, 2, F, F}, fnLowHigh<true>, nullptr, T},
    {{"", "kh_div", 2, 2, F, F}, fnDiv, nullptr, T},
    {{"", "kh_idiv", 2, 2, F, F}, fnIntDiv, nullptr, T},
    {{"", "kh_mod", 2, 2, F, F}, fnMod, nullptr, T},
    {{"", "kh_pow", 2, 2, F, F}, fnPow, nullptr, T},
    // Conversions.
    {{"cstr", "kh_cstr", 1, 1, F, T}, fnCStr, nullptr, T},
    {{"clng", "kh_clng", 1, 1, F, F}, fnCWhole<-2147483648ll, 2147483647ll>, nullptr, T},
    {{"cint", "kh_cint", 1, 1, F, F}, fnCWhole<-32768, 32767>, nullptr, T},
    {{"cbyte", "kh_cbyte", 1, 1, F, F}, fnCWhole<0, 255>, nullptr, T},
    {{"cdbl", "kh_cdbl", 1, 1, F, F}, fnCDbl, nullptr, T},
    {{"csng", "kh_csng", 1, 1, F, F}, fnCSng, nullptr, T},
    {{"ccur", "kh_ccur", 1, 1, F, F}, fnCCur, nullptr, T},
    {{"cdate", "kh_cdate", 1, 1, F, F}, fnCDate, nullptr, T},
    {{"cvdate", "kh_cdate", 1, 1, F, F}, fnCDate, nullptr, T},
    {{"cbool", "kh_cbool", 1, 1, F, F}, fnCBool, nullptr, T},
    {{"isnumeric", "kh_isnumeric", 1, 1, F, F}, fnIsNumeric, nullptr, T},
    {{"isdate", "kh_isdate", 1, 1, F, F}, fnIsDate, nullptr, T},
    {{"val", "kh_val", 1, 1, F, F}, fnVal, nullptr, T},
    {{"str", "kh_str", 1, 1, F, T}, fnStr, nullptr, T},
    {{"vartype", "kh_vartype", 1, 1, F, F}, fnVarType, nullptr, T},
    {{"typename", "kh_typename", 1, 1, F, T}, fnTypeName, nullptr, T},
    {{"choose", "kh_choose", 2, -1, F, F}, fnChoose, nullptr, T},
    {{"hex", "kh_hex", 1, 1, F, T}, fnHexOct<16>, nullptr, T},
    {{"oct", "kh_oct", 1, 1, F, T}, fnHexOct<8>, nullptr, T},
    // Numbers.
    {{"abs", "kh_abs", 1, 1, F, F}, fnAbs, nullptr, T},
    {{"int", "kh_int", 1, 1, F, F}, fnIntFix<true>, nullptr, T},
    {{"fix", "kh_fix", 1, 1, F, F}, fnIntFix<false>, nullptr, T},
    {{"round", "kh_round", 1, 2, F, F}, fnRound, nullptr, T},
    {{"sgn", "kh_sgn", 1, 1, F, F}, fnSgn, nullptr, T},
    {{"sqr", "kh_sqr", 1, 1, F, F}, fnMath<0>, nullptr, T},
    {{"exp", "kh_exp", 1, 1, F, F}, fnMath<1>, nullptr, T},
    {{"log", "kh_log", 1, 1, F, F}, fnMath<2>, nullptr, T},
    {{"sin", "kh_sin", 1, 1, F, F}, fnMath<3>, nullptr, T},
    {{"cos", "kh_cos", 1, 1, F, F}, fnMath<4>, nullptr, T},
    {{"tan", "kh_tan", 1, 1, F, F}, fnMath<5>, nullptr, T},
    {{"atn", "kh_atn", 1, 1, F, F}, fnMath<6>, nullptr, T},
};

}  // namespace

std::span<const FunctionEntry> valueFunctions() { return kFunctions; }

}  // namespace kh::store::jet
