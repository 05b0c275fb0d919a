/*
 * Adds Jet's First, Last, StDev, StDevP, Var and VarP aggregates to SQLite as step/final
 * callbacks, and lists them with count, sum, avg, min and max, which use SQLite's built-ins. First
 * and Last keep a heap copy of a row's value, because an SQLite value does not outlive its step
 * call. The variance family keeps a running count, mean and sum of squared deviations (Welford's
 * method), and its final call picks sample or population and whether to take the root.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "jetfunctiontable.h"
#include "jetvalue.h"

#include <new>

namespace kh::store::jet {

namespace {

// ---------------------------------------------------------------------------
// Aggregates

// A copy of an SQLite value that outlives the step call.
struct SavedValue {
  int type = SQLITE_NULL;
  // Restored in the final result only for integers and floats.
  unsigned subtype = 0;  // the value's Jet type, where it has one
  std::int64_t i = 0;
  double d = 0;
  std::string bytes;
};

// sqlite3_aggregate_context zero-fills its memory, so `value` starts null; the std::string in
// SavedValue cannot live in that raw memory, so it is held by pointer.
struct FirstLastState {
  SavedValue* value;  // allocated on the first step, freed by the final call
};

// A zero-length blob can come back as a null pointer, which leaves `bytes` empty; NULL values keep
// only their type.
void saveValue(SavedValue& s, Val* v) {
  s.type = sqlite3_value_type(v);
  s.subtype = sqlite3_value_subtype(v);
  s.bytes.clear();
  switch (s.type) {
    case SQLITE_INTEGER: s.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: s.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT: s.bytes = std::string(rawText(v)); break;
    case SQLITE_BLOB: {
      const void* b = sqlite3_value_blob(v);
      int n = sqlite3_value_bytes(v);
      if (b) s.bytes.assign(static_cast<const char*>(b), static_cast<std::size_t>(n));
      break;
    }
    default: break;
  }
}

// NULL rows are saved like any other value, so First over (NULL, 5) gives NULL. First saves only
// the first row; Last overwrites on every row.
template <bool Last>
void firstLastStep(Ctx* c, int, Val** argv) {
  auto* st = static_cast<FirstLastState*>(sqlite3_aggregate_context(c, sizeof(FirstLastState)));
  if (!st) return sqlite3_result_error_nomem(c);
  if (!st->value) {
    st->value = new (std::nothrow) SavedValue;
    if (!st->value) return sqlite3_result_error_nomem(c);
    saveValue(*st->value, argv[0]);
  } else if (Last) {
    saveValue(*st->value, argv[0]);
  }
}

void firstLastFinal(Ctx* c) {
  // Size 0 returns null when no row was stepped, and an empty group then gives NULL.
  auto* st = static_cast<FirstLastState*>(sqlite3_aggregate_context(c, 0));
  if (!st || !st->value) return sqlite3_result_null(c);
  const SavedValue& s = *st->value;
  switch (s.type) {
    case SQLITE_INTEGER: sqlite3_result_int64(c, s.i); break;
    case SQLITE_FLOAT: sqlite3_result_double(c, s.d); break;
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the delete below frees them.
    case SQLITE_TEXT: sqlite3_result_text(c, s.bytes.data(), static_cast<int>(s.bytes.size()), SQLITE_TRANSIENT); break;
    case SQLITE_BLOB: sqlite3_result_blob(c, s.bytes.data(), static_cast<int>(s.bytes.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_result_null(c); break;
  }
  if (s.subtype && (s.type == SQLITE_INTEGER || s.type == SQLITE_FLOAT)) sqlite3_result_subtype(c, s.subtype);
  delete st->value;
  st->value = nullptr;
}

// Zero-filled on first use: n = 0, mean = 0, m2 = 0, failed = false.
struct VarianceState {
  std::int64_t n;
  double mean;
  double m2;
  bool failed;
};

// NULLs are skipped; the first non-numeric value marks the group as failed and later rows are
// ignored. For 2 then 4: n=1, mean=2, m2=0; then n=2, delta=2, mean=3, m2=2.
void varianceStep(Ctx* c, int, Val** argv) {
  auto* st = static_cast<VarianceState*>(sqlite3_aggregate_context(c, sizeof(VarianceState)));
  if (!st) return sqlite3_result_error_nomem(c);
  if (isNull(argv[0]) || st->failed) return;
  double x = 0;
  if (!realOf(c, argv[0], x)) {
    st->failed = true;
    return;
  }
  st->n += 1;
  double delta = x - st->mean;
  st->mean += delta / static_cast<double>(st->n);
  st->m2 += delta * (x - st->mean);
}

// With m2=2 and n=2: Var = 2/1 = 2, VarP = 2/2 = 1, StDev = √2. Sample needs two values and
// population one, else the result is NULL; a slightly negative result from rounding is clamped to
// 0.
template <bool Sample, bool Root>
void varianceFinal(Ctx* c) {
  auto* st = static_cast<VarianceState*>(sqlite3_aggregate_context(c, 0));
  if (!st) return sqlite3_result_null(c);
  if (st->failed) return fail(c, kTypeMismatch);
  std::int64_t minimum = Sample ? 2 : 1;
  if (st->n < minimum) return sqlite3_result_null(c);
  double v = st->m2 / static_cast<double>(Sample ? st->n - 1 : st->n);
  if (v < 0) v = 0;
  sqlite3_result_double(c, Root ? std::sqrt(v) : v);
}


// Each aggregate implemented here is registered under a kh_ name; a null step and final keep
// SQLite's built-in function.
const FunctionEntry kFunctions[] = {
    // SQLite's own where they behave as Jet's.
    {{"count", "count", 1, 1, T, F}, nullptr, nullptr, T},
    {{"sum", "sum", 1, 1, T, F}, nullptr, nullptr, T},
    {{"avg", "avg", 1, 1, T, F}, nullptr, nullptr, T},
    {{"min", "min", 1, 1, T, F}, nullptr, nullptr, T},
    {{"max", "max", 1, 1, T, F}, nullptr, nullptr, T},
    {{"first", "kh_first", 1, 1, T, F}, firstLastStep<false>, firstLastFinal, T},
    {{"last", "kh_last", 1, 1, T, F}, firstLastStep<true>, firstLastFinal, T},
    {{"stdev", "kh_stdev", 1, 1, T, F}, varianceStep, varianceFinal<true, true>, T},
    {{"stdevp", "kh_stdevp", 1, 1, T, F}, varianceStep, varianceFinal<false, true>, T},
    {{"var", "kh_var", 1, 1, T, F}, varianceStep, varianceFinal<true, false>, T},
    {{"varp", "kh_varp", 1, 1, T, F}, varianceStep, varianceFinal<false, false>, T},
};

}  // namespace

std::span<const FunctionEntry> aggregateFunctions() { return kFunctions; }

}  // namespace kh::store::jet
