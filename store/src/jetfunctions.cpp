/*
 * Registers the Jet function families, a Jet-aware like() and the text collation on an SQLite
 * connection, and looks Jet function names up in the same tables. registerJetFunctions and
 * findJetFunction walk the six family tables in the same order. fnLike keeps its compiled pattern
 * in SQLite's per-call auxiliary data, where freePattern releases it.
 */
#include "jetfunctions.h"

#include <sqlcipher/sqlite3.h>

#include <cstring>
#include <new>

namespace kh::store::jet {


namespace {

void freePattern(void* p) { delete static_cast<LikePattern*>(p); }

void fnLike(Ctx* c, int, Val** argv) {
  // like(pattern, value): SQLite's own argument order for "value LIKE pattern".
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(c);
  // A constant pattern is compiled once per statement.
  auto* cached = static_cast<LikePattern*>(sqlite3_get_auxdata(c, 0));
  if (cached) {
    // Text, the usual case, is matched in place; other values as Jet writes them.
    const bool text = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
    sqlite3_result_int(c, (text ? cached->matches(rawText(argv[1])) : cached->matches(textOf(argv[1]))) ? 1 : 0);
    return;
  }
  auto* pat = new (std::nothrow) LikePattern;
  if (!pat) return sqlite3_result_error_nomem(c);
  if (!pat->compile(textOf(argv[0]))) {
    delete pat;
    return fail(c, "Invalid pattern string");
  }
  sqlite3_result_int(c, pat->matches(textOf(argv[1])) ? 1 : 0);
  // The result is set before set_auxdata because SQLite may run freePattern on pat right away.
  sqlite3_set_auxdata(c, 0, pat, freePattern);  // frees it at once when it cannot be kept
}


}  // namespace

const FunctionInfo* findJetFunction(std::string_view name) {
  // Only one trailing '$' is dropped, so "left$" matches "left"; the first family that holds the
  // name wins.
  if (!name.empty() && name.back() == '$') name.remove_suffix(1);
  if (name.empty()) return nullptr;
  for (auto family : {valueFunctions, textFunctions, dateFunctions, formatFunctions, aggregateFunctions,
                      financialFunctions})
    for (const FunctionEntry& e : family())
      if (asciiIEquals(name, e.info.jetName)) return &e.info;
  return nullptr;
}

int registerJetFunctions(sqlite3* db) {
  if (!db) return SQLITE_MISUSE;
  for (auto family : {valueFunctions, textFunctions, dateFunctions, formatFunctions, aggregateFunctions,
                      financialFunctions}) {
    std::span<const FunctionEntry> table = family();
    for (std::size_t k = 0; k < table.size(); ++k) {
      const FunctionEntry& e = table[k];
      // An entry with no function names an SQLite built-in and needs no registration.
      if (!e.scalar) continue;
      // Several Jet names share one implementation; register each SQL name once.
      if (k > 0 && std::strcmp(e.info.sqlName, table[k - 1].info.sqlName) == 0) continue;
      int flags = SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0);
      // A variable count registers once with -1 (any number of arguments); otherwise once for each
      // count from minArgs to maxArgs, so 1 to 4 gives four registrations.
      int lo = e.info.maxArgs < 0 ? -1 : e.info.minArgs;
      for (int n = lo; n <= e.info.maxArgs || n == lo; ++n) {
        // For an aggregate the scalar field is the step function, paired with final.
        int rc = e.info.aggregate
                     ? sqlite3_create_function_v2(db, e.info.sqlName, n, flags, nullptr, nullptr, e.scalar, e.final,
                                                  nullptr)
                     : sqlite3_create_function_v2(db, e.info.sqlName, n, flags, nullptr, e.scalar, nullptr, nullptr,
                                                  nullptr);
        // The first failure stops registration and its code is returned; earlier registrations
        // stay.
        if (rc != SQLITE_OK) return rc;
        if (n < 0) break;
      }
    }
  }
  // Only the two-argument form is replaced, so LIKE with ESCAPE keeps SQLite's own three-argument
  // function.
  int rc = sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnLike, nullptr,
                                      nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_collation_v2(db, kTextCollation, SQLITE_UTF8, nullptr, collateJetText, nullptr);
}

}  // namespace kh::store::jet
