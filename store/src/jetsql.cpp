/*
 * Two noexcept entry points wrap the parser and the printer. Each one clears its output and
 * refuses text that holds a NUL byte. It then parses the text and prints SQLite text. Any
 * exception becomes a filled Error and a false return, so nothing escapes to the caller.
 */
#include "jetsql.h"

#include <new>

#include "jetparse.h"
#include "jetprint.h"

namespace kh::store::jet {

bool translateStatement(std::string_view jetSql, const NameSet& parameterNames, Translation& out, Error& error,
                        const ColumnTypeLookup* columnTypes) noexcept {
  try {
    // Clear the output first so a reused Translation keeps nothing from an earlier call; the
    // parser writes into it before the printer runs.
    out = Translation{};
    // SQLite ends an SQL text at a NUL byte: never hand it one.
    if (jetSql.find('\0') != std::string_view::npos)
      fail(sqlerr::SyntaxErrorExpression, "Invalid character in query expression.");
    Statement statement = parseStatement(jetSql, parameterNames, out);
    out.sql = printStatement(statement, out, columnTypes);
    return true;
  } catch (const SqlError& e) {
    // A SqlError keeps its own number and message, while memory exhaustion and any other exception
    // map to fixed errors.
    error = {e.number, e.message};
  } catch (const std::bad_alloc&) {
    error = {sqlerr::OutOfMemory, "Out of memory."};
  } catch (...) {
    error = {sqlerr::SyntaxErrorExpression, "Syntax error in query expression."};
  }
  return false;
}

bool translateExpression(std::string_view jetExpression, const NameSet& parameterNames, ExpressionTranslation& out,
                         Error& error, ExpressionUse use) noexcept {
  try {
    out = ExpressionTranslation{};
    if (jetExpression.find('\0') != std::string_view::npos)
      fail(sqlerr::SyntaxErrorLoneExpression, "Invalid character in expression.");
    // Parameter names the expression refers to are collected straight into out.parameters while
    // parsing.
    ExprPtr e = parseExpression(jetExpression, parameterNames, out.parameters);
    out.sql = printExpression(*e, use);
    return true;
  } catch (const SqlError& e) {
    error = {e.number, e.message};
  } catch (const std::bad_alloc&) {
    error = {sqlerr::OutOfMemory, "Out of memory."};
  } catch (...) {
    error = {sqlerr::SyntaxErrorLoneExpression, "Syntax error in expression."};
  }
  return false;
}

}  // namespace kh::store::jet
