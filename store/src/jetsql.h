// Translation of Microsoft Jet SQL into the SQLite SQL the store runs.
//
// A tokenizer and recursive-descent parser read Jet's dialect into a syntax
// tree; a printer writes SQLite text for it (SQLite 3.15: no RIGHT JOIN, no
// window functions, no UPDATE ... FROM). What cannot be translated faithfully
// fails with the DAO error a Jet client expects; nothing is passed through
// unparsed.
//
// The printed SQL follows these rules:
// - Identifiers are written in SQLite's bracket form, [name]. Double quotes are
//   never used for identifiers: SQLite reads an unknown double-quoted name as a
//   string literal, which would hide the "no such column" error that turns a
//   name into a parameter (and give wrong results).
// - Strings are single-quoted; #date# literals become their OLE date number;
//   True/Yes/On are -1, False/No/Off 0.
// - Jet's operators keep Jet's meaning and precedence: & is kh_cat() (Null as
//   "", Null only when every operand is Null), / is kh_div() (always real), \ is
//   kh_idiv(), Mod is kh_mod(), ^ is kh_pow(); + and - are kh_add() and kh_sub()
//   unless both operands are plain numbers (kh_add concatenates two texts,
//   refuses text that is no number, and both keep a date a date). An operand
//   of the store's functions whose Jet type SQLite's value would not tell (a
//   date or Boolean literal, a truth value) is wrapped in kh_t(value, type).
//   A comparison, Like, In,
//   Between, Is Null or logical operator used as a value yields Jet's -1/0.
// - A comparison (or In, Between, ORDER BY / GROUP BY term) none of whose
//   operands is a column gets COLLATE JETTEXT, so text compares as Jet compares
//   it even without a column's declared collation.
// - Select-list expressions without a name are named Expr1000, Expr1001, ... as
//   Jet names them.
// - Parameters are SQLite numbered markers ?1..?n, one per distinct name.
#pragma once

#include <string>
#include <string_view>

#include "jetast.h"

namespace kh::store::jet {

// Translates one Jet statement. `parameterNames` are names (plain, dotted such as
// "t.x", or the text of a bracketed name) to be read as parameters rather than
// column references; PARAMETERS-declared names are always parameters. On failure
// returns false and fills `error`; `out` is then unspecified.
// `columnTypes`, when given, tells the types of the tables' columns.
bool translateStatement(std::string_view jetSql, const NameSet& parameterNames, Translation& out, Error& error,
                        const ColumnTypeLookup* columnTypes = nullptr) noexcept;

// Translates a lone Jet expression (FindFirst criteria, filters, default values)
// into SQLite expression text. Syntax errors are 3077.
bool translateExpression(std::string_view jetExpression, const NameSet& parameterNames,
                         ExpressionTranslation& out, Error& error,
                         ExpressionUse use = ExpressionUse::Condition) noexcept;
}  // namespace kh::store::jet
