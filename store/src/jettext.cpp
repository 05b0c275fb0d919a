/*
 * These are Jet's text functions as SQLite scalar callbacks, listed in a table that textFunctions
 * returns. Most of them decode the UTF-8 argument into code points, so lengths and positions count
 * characters rather than bytes. The trims are the exception and strip spaces byte by byte. Count
 * and option arguments are checked before the text: a bad length or a Null count raises a Jet
 * error even when the text is Null, and only after that does a Null text give a Null result.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jetcollate.h"
#include "jetfunctiontable.h"
#include "jetvalue.h"
#include "like.h"
#include "platform/ansi.h"

namespace kh::store::jet {

namespace {

// ---------------------------------------------------------------------------
// Text

void fnUCase(Ctx* c, int, Val** argv) {
  // The case mapping is per code point, so the result has the same number of characters as the
  // input.
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  for (char32_t& ch : s) ch = upperCase(ch);
  resultText(c, encode(s));
}

void fnLCase(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  for (char32_t& ch : s) ch = lowerCase(ch);
  resultText(c, encode(s));
}

void fnLen(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  // The length counts code points, so "é" gives 1 although it takes two UTF-8 bytes.
  sqlite3_result_int64(c, static_cast<std::int64_t>(decode(textOf(argv[0])).size()));
}

// This reads a count or position argument. Null fails as invalid use of Null. Other values are
// rounded half to even within the 32-bit signed range, and anything outside overflows. A negative
// result fails as an invalid call. After any false return the error is already set on the context,
// so callers simply return.
bool lengthArg(Ctx* c, Val* v, std::int64_t& n) {
  if (isNull(v)) {
    fail(c, kInvalidNull);
    return false;
  }
  if (!wholeOf(c, v, n, -2147483648.0, 2147483647.0)) return false;
  if (n < 0) {
    fail(c, kInvalidCall);
    return false;
  }
  return true;
}

void fnLeft(Ctx* c, int, Val** argv) {
  std::int64_t n = 0;
  if (!lengthArg(c, argv[1], n)) return;
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  // substr clips a count that runs past the end, so Left("abc", 10) gives "abc".
  resultText(c, encode(std::u32string_view(s).substr(0, static_cast<std::size_t>(n))));
}

void fnRight(Ctx* c, int, Val** argv) {
  std::int64_t n = 0;
  if (!lengthArg(c, argv[1], n)) return;
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  // Clamping k keeps s.size() - k from wrapping: Right("abc", 5) gives k = 3 and the whole text.
  std::size_t k = std::min(s.size(), static_cast<std::size_t>(n));
  resultText(c, encode(std::u32string_view(s).substr(s.size() - k)));
}

void fnMid(Ctx* c, int argc, Val** argv) {
  std::int64_t start = 0, len = -1;
  if (!lengthArg(c, argv[1], start)) return;
  // Mid counts from 1, so a start of 0 passes lengthArg but is refused here as an invalid call.
  if (start < 1) return fail(c, kInvalidCall);
  // A Null length counts as omitted: len stays -1, which the count below reads as "to the end".
  if (argc > 2 && !isNull(argv[2]) && !lengthArg(c, argv[2], len)) return;
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  std::size_t from = static_cast<std::size_t>(start - 1);
  // A start past the end gives an empty text, not Null: Mid("abc", 4) is "".
  if (from >= s.size()) return resultText(c, std::string());
  std::size_t count = len < 0 ? std::u32string::npos : static_cast<std::size_t>(len);
  resultText(c, encode(std::u32string_view(s).substr(from, count)));
}

// Only the space character is stripped, so tabs and other blanks stay. Working on raw UTF-8 bytes
// is enough because a space byte never occurs inside a multibyte sequence.
template <bool Left, bool Right>
void fnTrim(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::string s = textOf(argv[0]);
  std::size_t b = 0, e = s.size();
  if (Left)
    while (b < e && s[b] == ' ') ++b;
  if (Right)
    while (e > b && s[e - 1] == ' ') --e;
  resultText(c, s.substr(b, e - b));
}

// With three or more arguments the first one is the start position, and base moves the two texts
// one slot to the right. The compare option is read from slot 3, so it exists only when there are
// four arguments.
void fnInStr(Ctx* c, int argc, Val** argv) {
  std::int64_t start = 1;
  int base = 0;
  if (argc >= 3) {
    if (!lengthArg(c, argv[0], start)) return;
    if (start < 1) return fail(c, kInvalidCall);
    base = 1;
  }
  bool ok = true;
  // The default compare is 1: the texts are case-folded unless the caller passes 0.
  int compare = optionalInt(c, argc, argv, 3, 1, ok);
  if (!ok) return;
  if (isNull(argv[base]) || isNull(argv[base + 1])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[base])), t = decode(textOf(argv[base + 1]));
  if (compare != 0) {
    for (char32_t& ch : s) ch = foldCase(ch);
    for (char32_t& ch : t) ch = foldCase(ch);
  }
  std::size_t from = static_cast<std::size_t>(start - 1);
  // A start more than one past the end gives 0. A start exactly one past the end still counts as a
  // match for an empty search text: InStr(4, "abc", "") gives 4, and InStr(5, "abc", "") gives 0.
  if (from > s.size()) return sqlite3_result_int(c, 0);
  if (t.empty()) return sqlite3_result_int64(c, start);
  std::size_t pos = s.find(t, from);
  // The position is turned from 0-based into 1-based: InStr("abcabc", "ca") finds index 2 and
  // returns 3.
  sqlite3_result_int64(c, pos == std::u32string::npos ? 0 : static_cast<std::int64_t>(pos) + 1);
}

void fnSpace(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::int64_t n = 0;
  if (!lengthArg(c, argv[0], n)) return;
  // The length is capped at one billion characters, and a longer request fails as overflow instead
  // of trying to allocate it.
  if (n > 1000000000) return fail(c, kOverflow);
  resultText(c, std::string(static_cast<std::size_t>(n), ' '));
}

// The character of a code in Windows-1252, as Chr gives it.
bool charOfCode(std::int64_t code, std::string& out) {
  // Only codes 0 to 255 are accepted. The single byte is converted from Windows-1252 to UTF-8, so
  // the result can be longer than one byte.
  if (code < 0 || code > 255) return false;
  const char b = static_cast<char>(code);
  out = kh::ansiToUtf8(std::string_view(&b, 1));
  return true;
}

void fnString(Ctx* c, int, Val** argv) {
  std::int64_t n = 0;
  if (!lengthArg(c, argv[0], n)) return;
  if (isNull(argv[1])) return sqlite3_result_null(c);
  std::string ch;
  int t = sqlite3_value_type(argv[1]);
  if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
    std::int64_t code = 0;
    if (!wholeOf(c, argv[1], code)) return;
    // A numeric character argument is a code taken modulo 256 into 0–255, so -1 gives 255 and 321
    // gives 65. A text argument uses only its first character, and an empty text is an invalid
    // call.
    if (!charOfCode(((code % 256) + 256) % 256, ch)) return fail(c, kInvalidCall);
  } else {
    std::u32string s = decode(textOf(argv[1]));
    if (s.empty()) return fail(c, kInvalidCall);
    kh::appendUtf8(ch, s[0]);
  }
  // The cap is on the total UTF-8 bytes, not on characters, so a two-byte character halves the
  // count allowed. The cast to unsigned is sound because lengthArg has already refused negative
  // counts.
  if (static_cast<std::uint64_t>(n) * ch.size() > 1000000000u) return fail(c, kOverflow);
  std::string out;
  out.reserve(static_cast<std::size_t>(n) * ch.size());
  for (std::int64_t i = 0; i < n; ++i) out += ch;
  resultText(c, out);
}

void fnAsc(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  std::u32string s = decode(textOf(argv[0]));
  if (s.empty()) return fail(c, kInvalidCall);
  // This gives the Windows-1252 code where the character has one, and the Unicode code point where
  // it does not.
  int b = kh::unicodeToAnsi(s[0]);
  sqlite3_result_int64(c, b >= 0 ? b : static_cast<std::int64_t>(s[0]));
}

void fnChr(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return fail(c, kInvalidNull);
  std::int64_t code = 0;
  std::string ch;
  if (!wholeOf(c, argv[0], code)) return;
  if (!charOfCode(code, ch)) return fail(c, kInvalidCall);
  resultText(c, ch);
}

void fnStrComp(Ctx* c, int argc, Val** argv) {
  bool ok = true;
  int compare = optionalInt(c, argc, argv, 2, 1, ok);
  if (!ok) return;
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  std::string a = textOf(argv[0]), b = textOf(argv[1]);
  // Compare 0 compares the UTF-8 bytes; any other value uses Jet's text order. Either way the
  // result is reduced to -1, 0 or 1.
  int r = compare == 0 ? a.compare(b) : compareJetText(a, b);
  sqlite3_result_int(c, r < 0 ? -1 : r > 0 ? 1 : 0);
}


// StrConv(text, conversion): 1 upper case, 2 lower case, 3 each word's first
// letter upper and the rest lower; the wide, narrow, Katakana, Hiragana and
// Unicode conversions (4 to 128) leave the store's Unicode text as it is.
void fnStrConv(Ctx* c, int argc, Val** argv) {
  if (isNull(argv[1])) return fail(c, kInvalidNull);
  std::int64_t conversion = 0;
  if (!wholeOf(c, argv[1], conversion, -2147483648.0, 2147483647.0)) return;
  bool ok = true;
  optionalInt(c, argc, argv, 2, 0, ok);  // the locale: the store's own
  if (!ok) return;
  // The low two bits pick the case conversion; 0 leaves the case as it is.
  int cases = static_cast<int>(conversion & 3);
  // The conversion must lie in 0–255 with no unknown bits set. Within each of the bit pairs 4/8,
  // 16/32 and 64/128 only one may be set, so 12 (4 with 8) is an invalid call.
  if (conversion < 0 || conversion > 255 || (conversion & ~std::int64_t{3 | 4 | 8 | 16 | 32 | 64 | 128}) ||
      ((conversion & 4) && (conversion & 8)) || ((conversion & 16) && (conversion & 32)) ||
      ((conversion & 64) && (conversion & 128)))
    return fail(c, kInvalidCall);
  if (isNull(argv[0])) return sqlite3_result_null(c);
  std::u32string s = decode(textOf(argv[0]));
  bool wordStart = true;
  for (char32_t& ch : s) {
    if (cases == 1) ch = upperCase(ch);
    else if (cases == 2) ch = lowerCase(ch);
    else if (cases == 3) {
      ch = wordStart ? upperCase(ch) : lowerCase(ch);
      // Whitespace or NUL makes the next character start a word, so proper case turns "hELLO
      // wORLD" into "Hello World".
      wordStart = ch == U' ' || ch == U'\t' || ch == U'\n' || ch == U'\r' || ch == U'\f' || ch == U'\v' || ch == 0;
    }
  }
  resultText(c, encode(s));
}

// Each row gives the Jet name, the registered kh_ name, and the minimum and maximum argument
// counts, followed by flags and the callback.
const FunctionEntry kFunctions[] = {
    {{"ucase", "kh_ucase", 1, 1, F, T}, fnUCase, nullptr, T},
    {{"lcase", "kh_lcase", 1, 1, F, T}, fnLCase, nullptr, T},
    {{"len", "kh_len", 1, 1, F, F}, fnLen, nullptr, T},
    {{"left", "kh_left", 2, 2, F, T}, fnLeft, nullptr, T},
    {{"right", "kh_right", 2, 2, F, T}, fnRight, nullptr, T},
    {{"mid", "kh_mid", 2, 3, F, T}, fnMid, nullptr, T},
    {{"trim", "kh_trim", 1, 1, F, T}, fnTrim<true, true>, nullptr, T},
    {{"ltrim", "kh_ltrim", 1, 1, F, T}, fnTrim<true, false>, nullptr, T},
    {{"rtrim", "kh_rtrim", 1, 1, F, T}, fnTrim<false, true>, nullptr, T},
    {{"instr", "kh_instr", 2, 4, F, F}, fnInStr, nullptr, T},
    {{"space", "kh_space", 1, 1, F, T}, fnSpace, nullptr, T},
    {{"string", "kh_string", 2, 2, F, T}, fnString, nullptr, T},
    {{"asc", "kh_asc", 1, 1, F, F}, fnAsc, nullptr, T},
    {{"chr", "kh_chr", 1, 1, F, T}, fnChr, nullptr, T},
    {{"strcomp", "kh_strcomp", 2, 3, F, F}, fnStrComp, nullptr, T},
    {{"strconv", "kh_strconv", 2, 3, F, T}, fnStrConv, nullptr, T},
};

}  // namespace

std::span<const FunctionEntry> textFunctions() { return kFunctions; }

}  // namespace kh::store::jet
