// The parser of Jet SQL: tokens (jetlex) into the syntax tree (jetast), with
// Jet's errors for what does not parse. Names given as parameters, and names a
// PARAMETERS clause declares, become parameter markers numbered in order of
// first use; every other name is a column. Nesting is bounded: a statement
// whose tree would grow deeper than SQLite takes is "Query is too complex".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jetast.h"

namespace kh::store::jet {

// Parses one statement. Fills what `out` reports of the statement as written
// (kind, target table, columns, parameters, names, DDL); the tree holds the
// rest. Throws SqlError.
Statement parseStatement(std::string_view jetSql, const NameSet& parameterNames, Translation& out);

// Parses a lone expression (criteria, filters, default values); syntax errors
// are 3077. Throws SqlError.
ExprPtr parseExpression(std::string_view jetExpression, const NameSet& parameterNames,
                        std::vector<std::string>& parameters);

// The DAO data type of a Jet DDL type name (TEXT, LONG, COUNTER ...), 0 when
// unknown; `autoIncrement` is set for COUNTER and AUTOINCREMENT.
int ddlTypeFromName(std::string_view typeName, bool* autoIncrement = nullptr);

}  // namespace kh::store::jet
