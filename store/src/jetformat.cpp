/*
 * Implements Jet's Format function as the SQL function kh_format, which turns a number, date, text
 * or Null into text through a named or custom format. fnFormat removes colour names, splits the
 * format into its ';' sections and picks one path. Text formats go to formatTextSection, and named
 * and custom date formats go to formatDateCustom or the date helpers. Everything else goes through
 * formatNumber and formatNumberSection, which hands exponent formats to formatScientific and is
 * called back by it for the mantissa. Each helper honours double-quoted literals and backslash
 * escapes, and formatFunctions exposes the single table entry that jetfunctions.cpp registers.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jetfunctiontable.h"
#include "jetvalue.h"

namespace kh::store::jet {

namespace {

// ---------------------------------------------------------------------------
// Format

std::string formatDateCustom(double d, std::string_view fmt) {
  DateTimeParts p;
  std::int64_t day = 0, ms = 0;
  // A value that oleDateToParts or oleDateSplit rejects is shown as a plain number; otherwise `p`
  // holds the calendar parts and `day` the whole day serial used for weekdays and weeks.
  if (!kh::oleDateToParts(d, p) || !kh::oleDateSplit(d, day, ms)) return numberText(d);
  auto lower = [](char ch) { return static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch); };
  auto startsWithI = [&](std::size_t i, std::string_view w) {
    return i + w.size() <= fmt.size() && asciiIEquals(fmt.substr(i, w.size()), w);
  };
  // An AM/PM marker anywhere in the format puts every hour placeholder on the 12-hour clock, so
  // this scan runs before any output; in "h:nn am/pm" the leading h already needs it.
  bool twelveHour = false;
  for (std::size_t i = 0; i < fmt.size(); ++i)
    if (startsWithI(i, "am/pm") || startsWithI(i, "a/p") || startsWithI(i, "ampm")) twelveHour = true;
  std::string out;
  bool afterHour = false;
  for (std::size_t i = 0; i < fmt.size();) {
    char ch = fmt[i];
    char lc = lower(ch);
    // Letters are taken in runs of one letter in any case, and the run length picks the variant:
    // for day 5, "d" gives 5, "dd" 05, "ddd" the first three letters of the day name, "dddd" the
    // full name.
    std::size_t run = 1;
    while (i + run < fmt.size() && lower(fmt[i + run]) == lc) ++run;
    // Quoted text is copied without its quotes; an unclosed quote takes the rest of the format.
    if (ch == '"') {
      std::size_t e = fmt.find('"', i + 1);
      if (e == std::string_view::npos) e = fmt.size();
      out.append(fmt.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    if (ch == '\\' && i + 1 < fmt.size()) {
      out.push_back(fmt[i + 1]);
      i += 2;
      continue;
    }
    // The marker is matched before the letter switch so that its 'm' is not read as a month; the
    // case of its first letter picks the output case, so "AM/PM" at 15:00 gives "PM" and "a/p"
    // gives "p".
    if (startsWithI(i, "am/pm") || startsWithI(i, "a/p") || startsWithI(i, "ampm")) {
      bool pm = p.hour >= 12;
      std::size_t len = startsWithI(i, "am/pm") ? 5 : startsWithI(i, "ampm") ? 4 : 3;
      bool upper = ch == 'A' || ch == 'P';
      if (len == 3) out += upper ? (pm ? "P" : "A") : (pm ? "p" : "a");
      else out += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
      i += len;
      continue;
    }
    // An "m" right after an hour, or right before seconds, means minutes.
    auto secondsFollow = [&](std::size_t from) {
      for (std::size_t k = from; k < fmt.size(); ++k) {
        char x = lower(fmt[k]);
        if (x == 's') return true;
        if (std::strchr("dmyhnwq", x)) return false;
      }
      return false;
    };
    // afterHour carries an hour into the next placeholder; literal characters in the default
    // branch leave it set, which is what lets "hh:mm" read mm as minutes.
    switch (lc) {
      case 'c': out += generalDate(d, p); afterHour = false; break;
      case 'd':
        // Beyond four letters, "ddddd" is the short date, and six or more give the long date
        // through a recursive call.
        if (run == 1) out += std::to_string(p.day);
        else if (run == 2) out += two(p.day);
        else if (run == 3) out += std::string(kDayNames[weekdayOf(day) - 1]).substr(0, 3);
        else if (run == 4) out += kDayNames[weekdayOf(day) - 1];
        else if (run == 5) out += shortDate(p);
        else out += formatDateCustom(d, "dddd, mmmm d, yyyy");
        afterHour = false;
        break;
      case 'w':
        // "w" is the weekday number; "ww" counts weeks from the one holding 1 January of the same
        // year, both week numbers coming from weekIndex with 1 as its second argument, so 1
        // January is always week 1.
        if (run == 1) out += std::to_string(weekdayOf(day));
        else {
          std::int64_t jan1 = 0;
          serialDay(p.year, 1, 1, jan1);
          out += std::to_string(weekIndex(day, 1) - weekIndex(jan1, 1) + 1);
        }
        afterHour = false;
        break;
      case 'm':
        // One or two m's become minutes only after an hour or before seconds; three or more are
        // always the month name or its first three letters.
        if (run <= 2 && (afterHour || secondsFollow(i + run))) out += run == 1 ? std::to_string(p.minute) : two(p.minute);
        else if (run == 1) out += std::to_string(p.month);
        else if (run == 2) out += two(p.month);
        else if (run == 3) out += std::string(kMonthNames[p.month - 1]).substr(0, 3);
        else out += kMonthNames[p.month - 1];
        afterHour = false;
        break;
      case 'q': out += std::to_string((p.month - 1) / 3 + 1); afterHour = false; break;
      case 'y':
        // "y" alone is the day of the year, "yy" the last two digits of the year (2024 gives 24),
        // three or more the full year.
        if (run == 1) out += std::to_string(dayOfYear(p));
        else if (run == 2) out += two(p.year % 100);
        else out += std::to_string(p.year);
        afterHour = false;
        break;
      case 'h': {
        // On the 12-hour clock 0 and 12 both show as 12: hour 0 gives 12, hour 13 gives 1.
        int h = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
        out += run == 1 ? std::to_string(h) : two(h);
        afterHour = true;
        break;
      }
      case 'n': out += run == 1 ? std::to_string(p.minute) : two(p.minute); afterHour = false; break;
      case 's': out += run == 1 ? std::to_string(p.second) : two(p.second); afterHour = false; break;
      // Any other run, such as a separator, is copied as it stands.
      default: out.append(fmt.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

// Digits of |value| rounded to `decimals` places, split at the decimal point.
void fixedDigits(double value, int decimals, std::string& whole, std::string& fraction) {
  char buf[400];
  // printf does the rounding, and fabs drops the sign so callers add it; 1234.5 with 2 decimals
  // splits into "1234" and "50", and with 0 decimals there is no point and the fraction is empty.
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string s = buf;
  std::size_t dot = s.find('.');
  whole = dot == std::string::npos ? s : s.substr(0, dot);
  fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

std::string groupThousands(const std::string& whole) {
  std::string out;
  int n = static_cast<int>(whole.size());
  // A comma goes after each digit that has a non-zero multiple of three digits to its right:
  // "1234567" becomes "1,234,567", and up to three digits stay unchanged.
  for (int i = 0; i < n; ++i) {
    out.push_back(whole[static_cast<std::size_t>(i)]);
    int left = n - 1 - i;
    if (left > 0 && left % 3 == 0) out.push_back(',');
  }
  return out;
}

// The format without its colour names ([Red], [Blue] ...), which only colour
// what a form shows.
std::string withoutColours(std::string_view fmt) {
  static const char* const colours[] = {"[black]", "[blue]", "[cyan]", "[green]",
                                        "[magenta]", "[red]", "[white]", "[yellow]"};
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    // Inside quotes nothing is removed, so a "[Red]" in quoted text stays; the quote characters
    // themselves are kept.
    if (ch == '"') quoted = !quoted;
    if (!quoted && ch == '[') {
      bool colour = false;
      for (const char* name : colours) {
        std::size_t n = std::strlen(name);
        // Colour names match in any letter case; i moves onto the name's ']' and the loop's ++i
        // steps past it.
        if (i + n <= fmt.size() && asciiIEquals(fmt.substr(i, n), name)) {
          i += n - 1;
          colour = true;
          break;
        }
      }
      if (colour) continue;
    }
    // An escape is copied together with the character it protects, so an escaped '[' is never
    // taken for a colour and an escaped '"' does not toggle quoting.
    if (!quoted && ch == '\\' && i + 1 < fmt.size()) {
      out.push_back(ch);
      ch = fmt[++i];
    }
    out.push_back(ch);
  }
  return out;
}

// Whether a format, outside its quoted and escaped literals, has one of
// `letters` and no digit placeholder ("0" or "#").
bool hasPlaceholdersOf(std::string_view fmt, const char* letters) {
  bool quoted = false, found = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    if (ch == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    // A backslash hides the next character from both tests.
    if (ch == '\\') {
      ++i;
      continue;
    }
    // A digit placeholder decides at once, even after a matching letter: "@0" is not a text
    // format.
    if (ch == '0' || ch == '#') return false;
    if (std::strchr(letters, ch)) found = true;
  }
  return found;
}

// A text format: "@" or "&" placeholders and no digit placeholders.
bool isTextFormat(std::string_view fmt) { return hasPlaceholdersOf(fmt, "@&"); }

// A text through a text format: "@" a character or a blank, "&" a character
// or nothing, filled from the right (from the left after "!"); characters
// beyond the placeholders stay, before them (after them with "!"); "<" and ">"
// make the text lower or upper case.
std::string formatTextSection(std::string_view text, std::string_view fmt) {
  struct Item {
    char placeholder;  // '@', '&', or 0 for literal text
    std::string literal;
  };
  std::vector<Item> items;
  bool leftToRight = false;
  int caseChange = 0;
  // The first pass turns the format into literal items and placeholder items; '!', '<' and '>' add
  // no output, and of '<' and '>' the last one wins.
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    if (ch == '"') {
      std::size_t e = fmt.find('"', i + 1);
      if (e == std::string_view::npos) e = fmt.size();
      items.push_back({0, std::string(fmt.substr(i + 1, e - i - 1))});
      // i lands on the closing quote, or the end, and the loop's ++i steps past it.
      i = e;
    } else if (ch == '\\' && i + 1 < fmt.size()) {
      items.push_back({0, std::string(1, fmt[++i])});
    } else if (ch == '@' || ch == '&') {
      items.push_back({ch, {}});
    } else if (ch == '!') {
      leftToRight = true;
    } else if (ch == '<') {
      caseChange = -1;
    } else if (ch == '>') {
      caseChange = 1;
    } else {
      items.push_back({0, std::string(1, ch)});
    }
  }
  std::u32string chars = decode(text);
  if (caseChange)
    for (char32_t& c : chars) c = caseChange > 0 ? upperCase(c) : lowerCase(c);
  std::size_t slots = 0;
  for (const Item& it : items)
    if (it.placeholder) ++slots;
  // The character each placeholder shows; extra characters go with the first
  // (right to left) or the last (left to right) placeholder.
  std::vector<std::u32string> fill(slots);
  if (slots > 0) {
    if (leftToRight) {
      // Left to right, character k goes to slot k and any surplus joins the last slot.
      for (std::size_t k = 0; k < chars.size(); ++k) fill[std::min(k, slots - 1)].push_back(chars[k]);
    } else {
      // Right to left, the last characters go to the last placeholders and the first `extra`
      // characters pile into slot 0: "abcde" through "@@@" has extra 2 and fills "abc", "d", "e",
      // while "ab" fills slots 1 and 2 and leaves slot 0 empty.
      std::size_t extra = chars.size() > slots ? chars.size() - slots : 0;
      for (std::size_t k = 0; k < chars.size(); ++k) {
        std::size_t slot = k < extra ? 0 : slots - (chars.size() - k);
        fill[slot].push_back(chars[k]);
      }
    }
  }
  std::string out;
  std::size_t slot = 0;
  for (const Item& it : items) {
    if (!it.placeholder) {
      out += it.literal;
      continue;
    }
    const std::u32string& f = fill[slot++];
    // An empty '@' shows a blank and an empty '&' nothing, so "ab" gives " ab" through "@@@" and
    // "ab " through "!@@@".
    if (f.empty()) {
      if (it.placeholder == '@') out.push_back(' ');
    } else {
      out += encode(f);
    }
  }
  // A format of literals only still shows the text, after them.
  if (slots == 0) out += encode(chars);
  return out;
}

// A number in scientific notation after a section such as "0.00E+00": the
// placeholders before the point give the digits before it, "E-" shows the
// exponent's sign only when negative, "E+" always; the exponent's zeros its
// least number of digits.
std::string formatScientific(double value, std::string_view fmt, std::size_t ePos);

std::string formatNumberSection(double value, std::string_view fmt) {
  {
    bool quoted = false;
    // An E+ or E- outside quotes and escapes, and not at the start, hands the whole section to
    // formatScientific; the loop stops one short so fmt[i + 1] is always in range.
    for (std::size_t i = 0; i + 1 < fmt.size(); ++i) {
      if (fmt[i] == '"') quoted = !quoted;
      else if (!quoted && fmt[i] == '\\') ++i;
      else if (!quoted && (fmt[i] == 'E' || fmt[i] == 'e') && (fmt[i + 1] == '+' || fmt[i + 1] == '-') && i > 0)
        return formatScientific(value, fmt, i);
    }
  }
  std::string prefix, suffix;
  // intZeros counts only '0's before the point, the least number of integer digits; after the
  // point '0's always show and '#'s show only digits that are not trailing zeros.
  int intZeros = 0, fracZeros = 0, fracHashes = 0;
  bool seenPlaceholder = false, afterPoint = false, thousands = false, percent = false, ended = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    std::string lit;
    if (ch == '"') {
      std::size_t e = fmt.find('"', i + 1);
      if (e == std::string_view::npos) e = fmt.size();
      lit = std::string(fmt.substr(i + 1, e - i - 1));
      i = e;
    } else if (ch == '\\' && i + 1 < fmt.size()) {
      lit = std::string(1, fmt[++i]);
    } else if ((ch == '0' || ch == '#') && !ended) {
      seenPlaceholder = true;
      if (afterPoint) (ch == '0' ? fracZeros : fracHashes)++;
      else if (ch == '0') intZeros++;
      continue;
    } else if (ch == '!') {
      continue;  // left alignment: a returned text has no field to align in
    } else if (ch == '.' && !afterPoint && !ended) {
      afterPoint = true;
      seenPlaceholder = true;
      continue;
    } else if (ch == ',' && seenPlaceholder && !afterPoint && !ended) {
      thousands = true;
      continue;
    } else {
      // '%' stays in the output as literal text and also scales the value by 100.
      if (ch == '%') percent = true;
      lit = std::string(1, ch);
    }
    if (!seenPlaceholder) prefix += lit;
    else {
      ended = true;
      suffix += lit;
    }
  }
  // A section without placeholders shows only its literals, whatever the value.
  if (!seenPlaceholder) return prefix;
  if (percent) value *= 100;
  std::string whole, fraction;
  fixedDigits(value, fracZeros + fracHashes, whole, fraction);
  while (static_cast<int>(fraction.size()) > fracZeros && !fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // With no '0' before the point a zero integer part disappears, so 0.5 through "#.##" gives ".5",
  // while "00.0" pads it to "00.5".
  if (whole == "0" && intZeros == 0) whole.clear();
  while (static_cast<int>(whole.size()) < intZeros) whole.insert(whole.begin(), '0');
  if (thousands) whole = groupThousands(whole);
  std::string out = prefix + whole;
  // As in Jet, a format with a decimal point always shows it ("#.##" gives "5.").
  if (afterPoint) out += "." + fraction;
  return out + suffix;
}

std::string formatScientific(double value, std::string_view fmt, std::size_t ePos) {
  std::string_view mantissa = fmt.substr(0, ePos);
  bool alwaysSign = fmt[ePos + 1] == '+';
  std::string_view rest = fmt.substr(ePos + 2);
  std::size_t digitsEnd = 0;
  int expZeros = 0;
  // The exponent's '0's and '#'s are read up to the first other character; only the zeros set its
  // least width, and whatever follows is appended as literal text.
  while (digitsEnd < rest.size() && (rest[digitsEnd] == '0' || rest[digitsEnd] == '#')) {
    if (rest[digitsEnd] == '0') ++expZeros;
    ++digitsEnd;
  }
  int intDigits = 0, fracDigits = 0;
  bool point = false;
  for (char ch : mantissa) {
    if (ch == '.') point = true;
    else if (ch == '0' || ch == '#') (point ? fracDigits : intDigits)++;
  }
  // A mantissa without an integer placeholder still keeps one digit before the point.
  if (intDigits == 0) intDigits = 1;
  double magnitude = std::fabs(value);
  int exponent = 0;
  if (magnitude != 0) {
    // The exponent leaves intDigits digits before the point: 12345 through "0.00E+00" has
    // floor(log10) 4, so m is 1.2345 and the text "1.23E+04"; through "00.0E+0" the exponent is 3
    // and the text "12.3E+3".
    exponent = static_cast<int>(std::floor(std::log10(magnitude))) - (intDigits - 1);
    double m = magnitude / std::pow(10.0, exponent);
    // Rounding may carry into one more digit: 9.999 as "0.00E+00" is 1.00E+01.
    double scale = std::pow(10.0, fracDigits);
    if (std::round(m * scale) / scale >= std::pow(10.0, intDigits)) ++exponent;
  }
  // A zero value keeps exponent 0 and gives "0.00E+00"; the mantissa is formatted on the
  // magnitude, so any sign is left to the caller.
  std::string text = formatNumberSection(magnitude / std::pow(10.0, exponent), mantissa);
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  while (static_cast<int>(digits.size()) < expZeros) digits.insert(digits.begin(), '0');
  // The exponent letter keeps the case the format used.
  text += fmt[ePos];
  if (exponent < 0) text += '-';
  else if (alwaysSign) text += '+';
  return text + digits + std::string(rest.substr(digitsEnd));
}

std::vector<std::string_view> splitSections(std::string_view fmt) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    // ';' splits only outside quotes and escapes; there is always at least one section, and "0;;"
    // gives three with the last two empty.
    if (fmt[i] == '"') quoted = !quoted;
    else if (fmt[i] == '\\') ++i;
    else if (fmt[i] == ';' && !quoted) {
      out.push_back(fmt.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(fmt.substr(start));
  return out;
}

std::string formatNumber(double value, std::string_view fmt) {
  std::vector<std::string_view> sections = splitSections(fmt);
  // A non-empty second section formats the magnitude of a negative number with no minus added, so
  // the section shows its own sign, as in "(0.00)".
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) return formatNumberSection(-value, sections[1]);
  if (value == 0 && sections.size() >= 3 && !sections[2].empty()) return formatNumberSection(0, sections[2]);
  std::string s = formatNumberSection(std::fabs(value), sections[0]);
  // The minus is added only when a non-zero digit shows: -0.001 through "0.00" gives "0.00", not
  // "-0.00".
  bool nonZero = s.find_first_of("123456789") != std::string::npos;
  return value < 0 && nonZero ? "-" + s : s;
}

bool isDateFormat(std::string_view fmt) { return hasPlaceholdersOf(fmt, "dDmMyYhHnNsSwWqQcC"); }

void fnFormat(Ctx* c, int argc, Val** argv) {
  // Without a format, or with an empty one, the value comes back as its text and Null stays Null.
  bool noFormat = argc < 2 || isNull(argv[1]) || textOf(argv[1]).empty();
  if (noFormat) {
    if (isNull(argv[0])) return sqlite3_result_null(c);
    return resultText(c, textOf(argv[0]));
  }
  // Colour names are removed first, so they never reach the sections or the named-format match.
  std::string fmtText = withoutColours(textOf(argv[1]));
  std::string_view fmt = fmtText;
  std::vector<std::string_view> sections = splitSections(fmt);
  // Only the first section decides whether the whole format is a text format.
  const bool textFormat = isTextFormat(sections[0]);
  if (isNull(argv[0])) {
    // Null takes a number format's fourth section, or a text format's second;
    // a text format without one shows nothing.
    if (!textFormat && sections.size() >= 4) return resultText(c, formatNumberSection(0, sections[3]));
    if (textFormat) return resultText(c, sections.size() >= 2 ? formatTextSection("", sections[1]) : std::string());
    return sqlite3_result_null(c);
  }
  if (textFormat) {
    std::string s = textOf(argv[0]);
    // Empty text takes the second section when there is one, as Null does.
    if (s.empty() && sections.size() >= 2) return resultText(c, formatTextSection("", sections[1]));
    return resultText(c, formatTextSection(s, sections[0]));
  }
  struct Named {
    const char* name;
    int kind;
  } const named[] = {{"general number", 1}, {"currency", 2},   {"fixed", 3},         {"standard", 4},
                     {"percent", 5},        {"scientific", 6}, {"yes/no", 7},        {"true/false", 8},
                     {"on/off", 9},         {"general date", 10}, {"long date", 11}, {"medium date", 12},
                     {"short date", 13},    {"long time", 14},    {"medium time", 15}, {"short time", 16}};
  // Named formats must match the whole format, in any letter case; kind 0 means a custom format.
  int kind = 0;
  for (const auto& n : named)
    if (asciiIEquals(fmt, n.name)) kind = n.kind;
  // Text that is neither a number nor a date comes out as it is, whatever the
  // format.
  if (isText(argv[0])) {
    std::string s = textOf(argv[0]);
    double probe = 0;
    // Text that reads as a number or as a date goes on to be formatted as one.
    if (!textToNumber(s, probe) && !parseDateText(trimBlanks(s), probe)) {
      // ">" upper case, "<" lower case.
      std::u32string u = decode(s);
      // Case markers apply only to custom formats, and when both appear '>' wins.
      if (kind == 0 && fmt.find('>') != std::string_view::npos)
        for (char32_t& ch : u) ch = upperCase(ch);
      else if (kind == 0 && fmt.find('<') != std::string_view::npos)
        for (char32_t& ch : u) ch = lowerCase(ch);
      return resultText(c, encode(u));
    }
  }
  // Kinds 10 to 16 are the named date formats; a custom format comes here when it has a date
  // letter and no digit placeholder.
  if (kind >= 10 || (kind == 0 && isDateFormat(fmt))) {
    double d = 0;
    // When dateOf fails the function returns at once without setting a result here.
    if (!dateOf(c, argv[0], d)) return;
    DateTimeParts p;
    if (!kh::oleDateToParts(d, p)) return fail(c, kInvalidCall);
    switch (kind) {
      case 10: return resultText(c, generalDate(d, p));
      case 11: return resultText(c, formatDateCustom(d, "dddd, mmmm d, yyyy"));
      case 12: return resultText(c, formatDateCustom(d, "dd-mmm-yy"));
      case 13: return resultText(c, shortDate(p));
      case 14: return resultText(c, longTime(p));
      case 15: return resultText(c, formatDateCustom(d, "hh:nn AM/PM"));
      case 16: return resultText(c, formatDateCustom(d, "hh:nn"));
      default: return resultText(c, formatDateCustom(d, fmt));
    }
  }
  double v = 0;
  if (!realOf(c, argv[0], v)) return;
  switch (kind) {
    case 1: return resultText(c, numberText(v));
    case 2: {
      // Currency formats the magnitude and shows a negative in parentheses: -1234.5 gives
      // "($1,234.50)".
      std::string s = "$" + formatNumberSection(std::fabs(v), "#,##0.00");
      return resultText(c, v < 0 ? "(" + s + ")" : s);
    }
    case 3: return resultText(c, formatNumber(v, "0.00"));
    case 4: return resultText(c, formatNumber(v, "#,##0.00"));
    case 5: return resultText(c, formatNumber(v, "0.00%"));
    case 6: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2E", v);
      std::string s = buf;
      // C writes at least two exponent digits, as Jet does.
      return resultText(c, s);
    }
    // Any non-zero value counts as true for kinds 7 to 9.
    case 7: return resultText(c, v != 0 ? "Yes" : "No");
    case 8: return resultText(c, v != 0 ? "True" : "False");
    case 9: return resultText(c, v != 0 ? "On" : "Off");
    default: return resultText(c, formatNumber(v, fmt));
  }
}


// The one entry: Jet name "format", SQL name kh_format, one to four arguments, not an aggregate, a
// text result, and deterministic.
const FunctionEntry kFunctions[] = {
    {{"format", "kh_format", 1, 4, F, T}, fnFormat, nullptr, T},
};

}  // namespace

std::span<const FunctionEntry> formatFunctions() { return kFunctions; }

}  // namespace kh::store::jet
