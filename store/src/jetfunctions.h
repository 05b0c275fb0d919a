// The SQL functions, aggregates and the text collation that translated Jet SQL
// relies on, registered on every SQLite connection of the store.
//
// Values follow Jet's conventions: Booleans are the integers -1 and 0, dates are
// OLE dates stored as REAL (days since 30 December 1899, fraction = time of day,
// local time), and Null propagates through functions as in Jet's expression
// service. A value's finer Jet type (Date, Single, Currency ...) travels with it
// as described in jetvalue.h. Errors Jet raises at run time (type mismatch, overflow, invalid use of
// Null, invalid procedure call) fail the statement with that message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "jetcollate.h"
#include "jetfunctiontable.h"
#include "jetvalue.h"
#include "like.h"

struct sqlite3;

namespace kh::store::jet {

// Registers on `db` the functions of every family's table (jetfunctiontable.h),
// among them the translator's operators (kh_cat, kh_add, kh_div ...) and the
// custom aggregates, the JETTEXT collation, and an override of SQLite's two-argument
// like(pattern, value) that applies Jet's wildcards. Returns an SQLite result code
// (SQLITE_OK on success).
int registerJetFunctions(sqlite3* db);

// The Jet function of that name (any letter case, a trailing "$" ignored), or null
// when Jet has none. IIf, Nz and IsNull are not in the table: the translator
// writes them as CASE, ifnull() and IS NULL.
const FunctionInfo* findJetFunction(std::string_view name);

}  // namespace kh::store::jet
