/*
 * Implements Jet's date and time SQL functions and lists them in a table that dateFunctions hands
 * out. Each function that takes arguments first returns SQL NULL when a required argument is Null.
 * It then converts arguments through shared helpers (dateOf, wholeOf, splitOf, partsOf) and
 * returns at once when any of them reports failure. Arithmetic works on a whole day number plus
 * milliseconds within the day, which kh::oleDateCombine joins back into one date value; results
 * that fall outside the valid range fail with kInvalidCall. DateAdd, DateDiff and DatePart share
 * the Interval parsed from their first argument.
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
// Date and time

void fnNow(Ctx* c, int, Val**) { resultDate(c, kh::oleDateNow()); }
void fnDate(Ctx* c, int, Val**) { resultDate(c, kh::oleDateToday()); }
void fnTime(Ctx* c, int, Val**) {
  double now = kh::oleDateNow();
  // Keeps only the fraction of the current date value, so the result lies on day 0. For example,
  // 45000.75 becomes 0.75, which is 18:00.
  resultDate(c, now - std::floor(now));
}

template <int Part>
void fnDatePartOf(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  DateTimeParts p;
  if (!dateOf(c, argv[0], d) || !partsOf(c, d, p)) return;
  // Part indexes this array, so the table's instantiations 0 to 5 give year, month, day, hour,
  // minute and second.
  const int values[6] = {p.year, p.month, p.day, p.hour, p.minute, p.second};
  sqlite3_result_int(c, values[Part]);
}

void fnWeekday(Ctx* c, int argc, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  std::int64_t day = 0, ms = 0;
  bool ok = true;
  // The optional second argument, at index 1, defaults to 1 and is passed as the first day of the
  // week to weekdayFrom.
  int first = optionalInt(c, argc, argv, 1, 1, ok);
  if (!ok || !dateOf(c, argv[0], d) || !splitOf(c, d, day, ms)) return;
  sqlite3_result_int(c, weekdayFrom(day, first));
}

void fnDateSerial(Ctx* c, int, Val** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(c);
  std::int64_t y = 0, m = 0, d = 0;
  if (!wholeOf(c, argv[0], y, -1e6, 1e6) || !wholeOf(c, argv[1], m, -1e7, 1e7) || !wholeOf(c, argv[2], d, -1e8, 1e8))
    return;
  // Two-digit years are mapped into a century: 0 to 29 go to the 2000s and 30 to 99 to the 1900s.
  // So 29 gives 2029 and 30 gives 1930. Negative years and years from 100 up stay as they are.
  if (y >= 0 && y < 100) y = y < 30 ? 2000 + y : 1900 + y;
  std::int64_t day = 0;
  if (!serialDay(y, m, d, day)) return fail(c, kInvalidCall);
  resultDate(c, static_cast<double>(day));
}

void fnTimeSerial(Ctx* c, int, Val** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(c);
  std::int64_t h = 0, m = 0, s = 0;
  if (!wholeOf(c, argv[0], h, -1e8, 1e8) || !wholeOf(c, argv[1], m, -1e9, 1e9) || !wholeOf(c, argv[2], s, -1e10, 1e10))
    return;
  // The bounds from wholeOf keep this sum well inside int64: at most 3.6e11 + 6e10 + 1e10.
  std::int64_t total = h * 3600 + m * 60 + s;
  std::int64_t day = floorDiv(total, 86400);
  // rest is what is left after whole days, so total == day * 86400 + rest. The seconds in rest are
  // turned into milliseconds for oleDateCombine.
  std::int64_t rest = total - day * 86400;
  if (!validDay(day)) return fail(c, kInvalidCall);
  resultDate(c, kh::oleDateCombine(day, rest * 1000));
}

void fnDateValue(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  std::int64_t day = 0, ms = 0;
  if (!dateOf(c, argv[0], d) || !splitOf(c, d, day, ms)) return;
  // Drops the time of day and keeps only the day number.
  resultDate(c, static_cast<double>(day));
}

void fnTimeValue(Ctx* c, int, Val** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(c);
  double d = 0;
  std::int64_t day = 0, ms = 0;
  if (!dateOf(c, argv[0], d) || !splitOf(c, d, day, ms)) return;
  // Keeps the time of day on day 0 and drops the day.
  resultDate(c, kh::oleDateCombine(0, ms));
}

// The interval argument of DateAdd, DateDiff and DatePart.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Bad };

Interval intervalOf(Val* v) {
  std::string s = textOf(v);
  std::string_view t = trimBlanks(s);
  struct {
    const char* name;
    Interval i;
  } const table[] = {{"yyyy", Interval::Year}, {"q", Interval::Quarter},   {"m", Interval::Month},
                     {"y", Interval::DayOfYear}, {"d", Interval::Day},     {"w", Interval::Weekday},
                     {"ww", Interval::Week},     {"h", Interval::Hour},    {"n", Interval::Minute},
                     {"s", Interval::Second}};
  // Matching is on the whole trimmed text and ignores case. So "ww" gives Week and "w" gives
  // Weekday, and any other text gives Bad.
  for (const auto& e : table)
    if (asciiIEquals(t, e.name)) return e.i;
  return Interval::Bad;
}

void fnDateAdd(Ctx* c, int, Val** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(c);
  Interval iv = intervalOf(argv[0]);
  if (iv == Interval::Bad) return fail(c, kInvalidCall);
  std::int64_t n = 0;
  double d = 0;
  std::int64_t day = 0, ms = 0;
  if (!wholeOf(c, argv[1], n, -1e9, 1e9) || !dateOf(c, argv[2], d) || !splitOf(c, d, day, ms)) return;
  switch (iv) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
      DateTimeParts p;
      // The parts are taken at midnight, so only the calendar date is shifted. The original ms is
      // added back in the final combine.
      if (!partsOf(c, kh::oleDateCombine(day, 0), p)) return;
      std::int64_t months = iv == Interval::Year ? n * 12 : iv == Interval::Quarter ? n * 3 : n;
      // m0 counts months from year 0. For 31 Jan 2024 plus 1 month, m0 = 2024*12 + 0 + 1 = 24289,
      // giving y 2024 and m 2. The day is then clipped to 29, the length of February 2024.
      std::int64_t m0 = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
      std::int64_t y = floorDiv(m0, 12);
      int m = static_cast<int>(m0 - y * 12 + 1);
      // A year below 100 or above 9999 fails rather than being passed to serialDay.
      if (y < 100 || y > 9999) return fail(c, kInvalidCall);
      int dd = std::min(p.day, kh::daysInMonth(static_cast<int>(y), m));
      if (!serialDay(y, m, dd, day)) return fail(c, kInvalidCall);
      break;
    }
    case Interval::DayOfYear:
    case Interval::Day:
    // All three intervals add whole days.
    case Interval::Weekday: day += n; break;
    case Interval::Week: day += n * 7; break;
    case Interval::Hour:
    case Interval::Minute:
    case Interval::Second: {
      std::int64_t unit = iv == Interval::Hour ? 3600000 : iv == Interval::Minute ? 60000 : 1000;
      // The move happens on the absolute millisecond count. For day 1, ms 0 and n = -1 hour, total
      // = 82800000, so the result is day 0 at ms 82800000.
      std::int64_t total = day * 86400000 + ms + n * unit;
      day = floorDiv(total, 86400000);
      ms = total - day * 86400000;
      break;
    }
    case Interval::Bad: break;
  }
  // Every branch ends here, so the range check covers the day and time paths as well as the month
  // path.
  if (!validDay(day)) return fail(c, kInvalidCall);
  resultDate(c, kh::oleDateCombine(day, ms));
}

void fnDateDiff(Ctx* c, int argc, Val** argv) {
  if (anyNull(3, argv)) return sqlite3_result_null(c);
  Interval iv = intervalOf(argv[0]);
  if (iv == Interval::Bad) return fail(c, kInvalidCall);
  double d1 = 0, d2 = 0;
  std::int64_t day1 = 0, ms1 = 0, day2 = 0, ms2 = 0;
  bool ok = true;
  int first = optionalInt(c, argc, argv, 3, 1, ok);
  if (!ok || !dateOf(c, argv[1], d1) || !dateOf(c, argv[2], d2) || !splitOf(c, d1, day1, ms1) ||
      !splitOf(c, d2, day2, ms2))
    return;
  DateTimeParts p1, p2;
  if (!partsOf(c, d1, p1) || !partsOf(c, d2, p2)) return;
  std::int64_t r = 0;
  switch (iv) {
    // Counts calendar-year boundaries crossed, not whole years: 31 Dec 2023 to 1 Jan 2024 gives 1.
    // Quarter and Month count boundaries the same way.
    case Interval::Year: r = p2.year - p1.year; break;
    case Interval::Quarter:
      r = (static_cast<std::int64_t>(p2.year) * 4 + (p2.month - 1) / 3) -
          (static_cast<std::int64_t>(p1.year) * 4 + (p1.month - 1) / 3);
      break;
    case Interval::Month:
      r = (static_cast<std::int64_t>(p2.year) * 12 + p2.month) - (static_cast<std::int64_t>(p1.year) * 12 + p1.month);
      break;
    case Interval::DayOfYear:
    case Interval::Day: r = day2 - day1; break;
    // Counts whole seven-day spans, truncating toward zero: 13 days gives 1 and -13 gives -1.
    case Interval::Weekday: r = (day2 - day1) / 7; break;
    case Interval::Week: r = weekIndex(day2, first) - weekIndex(day1, first); break;
    case Interval::Hour:
    case Interval::Minute:
    case Interval::Second: {
      std::int64_t unit = iv == Interval::Hour ? 3600000 : iv == Interval::Minute ? 60000 : 1000;
      // Converts each date to absolute milliseconds, divides by the unit and subtracts. This
      // counts the unit boundaries crossed between the two dates.
      r = floorDiv(day2 * 86400000 + ms2, unit) - floorDiv(day1 * 86400000 + ms1, unit);
      break;
    }
    case Interval::Bad: break;
  }
  sqlite3_result_int64(c, r);
}

// The week of the year a day lies in, weeks starting on `first`; week 1 is
// the week of 1 January (firstWeek 1 or 0), the first week with four days of
// the year (2), or the first whole week (3). A day before week 1 lies in the
// last week of the year before.
std::int64_t weekOfYear(std::int64_t day, int year, int first, int firstWeek) {
  std::int64_t jan1 = 0;
  serialDay(year, 1, 1, jan1);
  std::int64_t week1 = weekIndex(jan1, first);
  int lead = weekdayFrom(jan1, first) - 1;  // days of that week in the year before
  // Mode 2 moves week 1 on when more than three days of 1 January's week lie in the previous year.
  // Mode 3 moves it on when any day does.
  if ((firstWeek == 2 && lead > 3) || (firstWeek == 3 && lead > 0)) ++week1;
  std::int64_t r = weekIndex(day, first) - week1 + 1;
  // A day before week 1 is counted against the previous year. The year > 100 guard stops the
  // recursion.
  if (r < 1 && year > 100) return weekOfYear(day, year - 1, first, firstWeek);
  return r;
}

void fnDatePart(Ctx* c, int argc, Val** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  Interval iv = intervalOf(argv[0]);
  if (iv == Interval::Bad) return fail(c, kInvalidCall);
  double d = 0;
  std::int64_t day = 0, ms = 0;
  DateTimeParts p;
  bool ok = true;
  int first = optionalInt(c, argc, argv, 2, 1, ok);
  // firstWeek is read only when reading first succeeded. Otherwise the function returns on the
  // next line.
  int firstWeek = ok ? optionalInt(c, argc, argv, 3, 1, ok) : 1;
  if (!ok) return;
  // Both optional arguments are range-checked before any date conversion. first must lie in 0 to 7
  // and firstWeek in 0 to 3.
  if (first < 0 || first > 7 || firstWeek < 0 || firstWeek > 3) return fail(c, kInvalidCall);
  if (first == 0) first = 1;  // the system's first day: Sunday
  if (!dateOf(c, argv[1], d) || !splitOf(c, d, day, ms) || !partsOf(c, d, p)) return;
  std::int64_t r = 0;
  switch (iv) {
    case Interval::Year: r = p.year; break;
    case Interval::Quarter: r = (p.month - 1) / 3 + 1; break;
    case Interval::Month: r = p.month; break;
    case Interval::DayOfYear: r = dayOfYear(p); break;
    case Interval::Day: r = p.day; break;
    case Interval::Weekday: r = weekdayFrom(day, first); break;
    case Interval::Week: r = weekOfYear(day, p.year, first, firstWeek); break;
    case Interval::Hour: r = p.hour; break;
    case Interval::Minute: r = p.minute; break;
    case Interval::Second: r = p.second; break;
    case Interval::Bad: break;
  }
  sqlite3_result_int64(c, r);
}


// Each entry gives the SQL name, a kh_ alias, and the least and most argument counts. The counts
// match the optional indices the functions read, for example 1 to 2 for weekday and 2 to 4 for
// datepart.
const FunctionEntry kFunctions[] = {
    {{"now", "kh_now", 0, 0, F, F}, fnNow, nullptr, F},
    {{"date", "kh_date", 0, 0, F, F}, fnDate, nullptr, F},
    {{"time", "kh_time", 0, 0, F, F}, fnTime, nullptr, F},
    {{"year", "kh_year", 1, 1, F, F}, fnDatePartOf<0>, nullptr, T},
    {{"month", "kh_month", 1, 1, F, F}, fnDatePartOf<1>, nullptr, T},
    {{"day", "kh_day", 1, 1, F, F}, fnDatePartOf<2>, nullptr, T},
    {{"hour", "kh_hour", 1, 1, F, F}, fnDatePartOf<3>, nullptr, T},
    {{"minute", "kh_minute", 1, 1, F, F}, fnDatePartOf<4>, nullptr, T},
    {{"second", "kh_second", 1, 1, F, F}, fnDatePartOf<5>, nullptr, T},
    {{"weekday", "kh_weekday", 1, 2, F, F}, fnWeekday, nullptr, T},
    {{"dateserial", "kh_dateserial", 3, 3, F, F}, fnDateSerial, nullptr, T},
    {{"timeserial", "kh_timeserial", 3, 3, F, F}, fnTimeSerial, nullptr, T},
    {{"datevalue", "kh_datevalue", 1, 1, F, F}, fnDateValue, nullptr, T},
    {{"timevalue", "kh_timevalue", 1, 1, F, F}, fnTimeValue, nullptr, T},
    {{"dateadd", "kh_dateadd", 3, 3, F, F}, fnDateAdd, nullptr, T},
    {{"datediff", "kh_datediff", 3, 5, F, F}, fnDateDiff, nullptr, T},
    {{"datepart", "kh_datepart", 2, 4, F, F}, fnDatePart, nullptr, T},
};

}  // namespace

// Returns the whole table as a view over this file's static array.
std::span<const FunctionEntry> dateFunctions() { return kFunctions; }

}  // namespace kh::store::jet
