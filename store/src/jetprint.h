// The printer from the Jet syntax tree to SQLite text (SQLite 3.15: no RIGHT
// JOIN, no window functions, no UPDATE ... FROM), following the rules listed
// in jetsql.h.
#pragma once

#include <string>

#include "jetast.h"

namespace kh::store::jet {

// The SQLite text of a parsed statement (empty for DDL); a single SELECT also
// fills `out.select`. Throws SqlError where the tree asks for what SQLite
// cannot do as Jet does.
// `columnTypes` (may be null) tells the types of the tables' columns.
std::string printStatement(const Statement& statement, Translation& out, const ColumnTypeLookup* columnTypes);

// The SQLite text of a lone expression used as a condition or as a value.
std::string printExpression(const Expr& expression, ExpressionUse use);

}  // namespace kh::store::jet
