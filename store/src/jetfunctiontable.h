// The tables of Jet functions, one per family (values and conversion, text,
// dates, Format, aggregates, financial), each kept with the functions it
// lists; jetfunctions.cpp looks names up in them and registers them.
#pragma once

#include <sqlcipher/sqlite3.h>

#include <cstddef>
#include <span>

namespace kh::store::jet {

// What the SQL translator needs to know about a Jet function.
struct FunctionInfo {
  const char* jetName;  // lower case, without a trailing "$"; "" for the translator's own operators
  const char* sqlName;  // the registered (or built-in) SQLite function
  int minArgs;
  int maxArgs;          // -1: any number
  bool aggregate;
  bool returnsText;     // the result is text (so "+" on it concatenates)
};

using ScalarFn = void (*)(sqlite3_context*, int, sqlite3_value**);
using FinalFn = void (*)(sqlite3_context*);

struct FunctionEntry {
  FunctionInfo info;
  ScalarFn scalar;  // or the step function of an aggregate; null: SQLite's own
  FinalFn final;    // aggregates only
  bool deterministic;
};

inline constexpr bool T = true, F = false;

std::span<const FunctionEntry> valueFunctions();      // conversions, numbers, operators
std::span<const FunctionEntry> textFunctions();
std::span<const FunctionEntry> dateFunctions();
std::span<const FunctionEntry> formatFunctions();
std::span<const FunctionEntry> aggregateFunctions();
std::span<const FunctionEntry> financialFunctions();

}  // namespace kh::store::jet
