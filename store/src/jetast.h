// The data of Jet SQL translation: what a translation reports (statement
// kind, parameters, the parts of a SELECT, DDL definitions), the DAO error
// numbers it fails with, and the syntax tree the parser builds and the printer
// writes out. Statements and expressions share the one tree.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kh::store::jet {


// DAO error numbers of the translator that store/dao.h does not list.
namespace sqlerr {
constexpr unsigned SyntaxErrorExpression = 3075;  // Syntax error in query expression.
constexpr unsigned SyntaxErrorLoneExpression = 3077;  // Syntax error in expression (criteria, filters).
constexpr unsigned CantFindTable = 3078;          // Couldn't find input table or query.
constexpr unsigned UndefinedFunction = 3085;      // Undefined function in expression.
constexpr unsigned AggregateInWhere = 3096;       // Can't have aggregate function in WHERE clause.
constexpr unsigned InvalidBracketing = 3126;      // Invalid bracketing of name.
constexpr unsigned DeleteTableUnspecified = 3128; // Specify the table containing the records to delete.
constexpr unsigned InvalidSql = 3129;             // Invalid SQL statement.
constexpr unsigned SyntaxErrorDelete = 3130;      // Syntax error in DELETE statement.
constexpr unsigned SyntaxErrorFrom = 3131;        // Syntax error in FROM clause.
constexpr unsigned SyntaxErrorGroupBy = 3132;     // Syntax error in GROUP BY clause.
constexpr unsigned SyntaxErrorInsert = 3134;      // Syntax error in INSERT INTO statement.
constexpr unsigned SyntaxErrorJoin = 3135;        // Syntax error in JOIN operation.
constexpr unsigned MissingSemicolon = 3137;       // Missing semicolon (;) at end of SQL statement.
constexpr unsigned SyntaxErrorOrderBy = 3138;     // Syntax error in ORDER BY clause.
constexpr unsigned SyntaxErrorParameters = 3139;  // Syntax error in PARAMETER clause.
constexpr unsigned SyntaxErrorSelect = 3141;      // The SELECT statement includes a reserved word ...
constexpr unsigned TrailingCharacters = 3142;     // Characters found after end of SQL statement.
constexpr unsigned SyntaxErrorUpdate = 3144;      // Syntax error in UPDATE statement.
constexpr unsigned QueryNotUpdatable = 3073;      // Operation must use an updatable query.
constexpr unsigned CantDefineFieldTwice = 3191;   // Can't define field more than once.
constexpr unsigned PrimaryKeyExists = 3283;       // Primary key already exists.
constexpr unsigned SyntaxErrorConstraint = 3289;  // Syntax error in CONSTRAINT clause.
constexpr unsigned SyntaxErrorCreateTable = 3290; // Syntax error in CREATE TABLE statement.
constexpr unsigned SyntaxErrorCreateIndex = 3291; // Syntax error in CREATE INDEX statement.
constexpr unsigned SyntaxErrorFieldDef = 3292;    // Syntax error in field definition.
constexpr unsigned SyntaxErrorAlterTable = 3293;  // Syntax error in ALTER TABLE statement.
constexpr unsigned SyntaxErrorDrop = 3295;        // Syntax error in DROP TABLE or DROP INDEX.
constexpr unsigned SyntaxErrorUnion = 3319;       // Syntax error in union query.
constexpr unsigned ValuesCountMismatch = 3346;    // Number of query values and destination fields differ.
constexpr unsigned SubqueryOneField = 3306;       // A subquery compared with ANY/ALL returns one field.
constexpr unsigned QueryTooComplex = 3360;        // Query is too complex.
constexpr unsigned OutOfMemory = 3035;            // Out of memory.
}  // namespace sqlerr

// Case-insensitive order of names (Unicode simple case folding), usable with
// std::string_view keys.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using NameSet = std::set<std::string, NameLess>;

// A failed translation: the DAO error number and Jet's message for it.
struct Error {
  unsigned daoError = 0;
  std::string message;
};

enum class StatementKind {
  Select,          // SELECT or UNION: `sql` returns rows
  SelectInto,      // SELECT ... INTO t: `sql` is the SELECT, `targetTable` the new table
  Insert,          // INSERT INTO
  Update,          // UPDATE
  Delete,          // DELETE
  CreateTable,     // DDL: `sql` is empty, `ddl` describes the statement
  DropTable,
  CreateIndex,
  DropIndex,
  AddColumn,       // ALTER TABLE t ADD [COLUMN]
  DropColumn,      // ALTER TABLE t DROP [COLUMN]
  AddConstraint,   // ALTER TABLE t ADD CONSTRAINT
  DropConstraint,  // ALTER TABLE t DROP CONSTRAINT
};

// A parameter declared with PARAMETERS name type; type as a DAO data type
// (0 for "Value" and unknown type names).
struct DeclaredParameter {
  std::string name;
  int daoType = 0;
};

// A table of a FROM clause. A subquery has an empty name and its alias.
struct SourceTable {
  std::string name;
  std::string alias;  // empty when none was given
};

// What the store needs to run a top-level SELECT (no UNION) as a keyset cursor.
struct SelectInfo {
  std::vector<SourceTable> tables;  // in the order written
  // One base table; no DISTINCT, TOP, GROUP BY, HAVING, aggregates or joins.
  bool singleTable = false;
  // Byte offset in `sql` where the select list starts (after "SELECT " or
  // "SELECT DISTINCT "), where "[t].rowid AS kh_rowid__, " can be inserted (t
  // being the alias when there is one, else the table name).
  std::size_t selectListOffset = 0;
  // The printed parts, without their keywords; empty when absent.
  std::string selectList;
  std::string from;
  std::string where;
  std::string orderBy;
};

// DDL structures, applied by the store through its catalogue.
struct ColumnDef {
  std::string name;
  int daoType = 0;
  int size = 0;  // Text and Binary: the declared size (default 255); others: Jet's fixed size
  bool autoIncrement = false;
  bool notNull = false;
};

struct IndexColumn {
  std::string name;
  bool descending = false;
};

struct IndexDef {
  std::string name;  // empty for an unnamed constraint: the store names it
  std::vector<IndexColumn> columns;
  bool primary = false;
  bool unique = false;
  bool required = false;     // DISALLOW NULL (and every primary key)
  bool ignoreNulls = false;  // IGNORE NULL
};

struct ForeignKeyDef {
  std::string name;  // empty when unnamed
  std::vector<std::string> columns;
  std::string referencedTable;
  std::vector<std::string> referencedColumns;  // empty: the referenced table's primary key
};

struct DdlInfo {
  std::string table;
  std::vector<ColumnDef> columns;          // CREATE TABLE, ADD COLUMN
  std::vector<IndexDef> indexes;           // CREATE TABLE constraints, CREATE INDEX, ADD CONSTRAINT
  std::vector<ForeignKeyDef> foreignKeys;  // CREATE TABLE and ADD CONSTRAINT references
  std::string name;                        // DROP INDEX: the index; DROP COLUMN: the column;
                                           // DROP CONSTRAINT: the constraint
};

struct Translation {
  StatementKind kind = StatementKind::Select;
  std::string sql;  // SQLite text; empty for DDL
  // Parameter names in marker order: parameters[k] is bound to ?(k+1). Written
  // as in the statement (first occurrence), brackets removed, parts joined with ".".
  std::vector<std::string> parameters;
  std::vector<DeclaredParameter> declaredParameters;  // PARAMETERS, in order
  // SelectInto: the table to create; Insert, Update, Delete: the table changed.
  std::string targetTable;
  std::vector<std::string> insertColumns;  // INSERT INTO t (cols): the columns named
  std::optional<SelectInfo> select;        // top-level SELECT without UNION
  DdlInfo ddl;
  // Every name read as a column (parts joined with "."), and every alias the
  // statement gives a column or source: the store takes names that can
  // resolve to nothing as parameters at once instead of one by one.
  NameSet columnNames;
  NameSet aliases;
};

struct ExpressionTranslation {
  std::string sql;
  std::vector<std::string> parameters;
};

// How a lone expression is used: as a condition (criteria, filters: any
// non-zero value is true) or as a value (a comparison then yields Jet's -1/0).
enum class ExpressionUse { Condition, Value };

// The DAO type of a column of a table (0 when unknown): it tells the printer
// which columns hold dates, Booleans and the other types an SQLite value does
// not tell apart.
using ColumnTypeLookup = std::function<int(std::string_view table, std::string_view column)>;

// A name as an SQLite identifier in the form the translator prints ([name]).
std::string quoteIdentifier(std::string_view name);

// ===========================================================================
// Syntax tree
// ===========================================================================

struct FunctionInfo;
struct Select;
using SelectPtr = std::unique_ptr<Select>;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class EK {
  Number, String, Null, Bool, Date, Column, Param, Star,
  Neg, Not, Binary, Compare, Like, Between, InList, InSelect, IsNull, Exists, Quantified,
  Subquery, Func, Iif, Switch, Nz, Cat,
};

enum class BinOp { Add, Sub, Mul, Div, IntDiv, Mod, Pow, And, Or, Xor, Eqv, Imp };
enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge };

struct Expr {
  EK kind;
  explicit Expr(EK k) : kind(k) {}
  std::string text;                // Number, String, Date, Bool: the literal as SQLite text
  std::vector<std::string> parts;  // Column: name parts
  int param = 0;                   // Param: marker number
  BinOp bin = BinOp::Add;
  CmpOp cmp = CmpOp::Eq;
  bool negate = false;  // Not Like / Not Between / Not In / Is Not Null; Quantified: ALL
  const FunctionInfo* fn = nullptr;
  std::vector<ExprPtr> args;
  SelectPtr sub;
  int height = 1;  // levels of the tree below and including this node, subqueries counted
};

struct Source;
using SourcePtr = std::unique_ptr<Source>;

struct Source {
  enum Kind { Table, Sub, Join } kind = Table;
  std::string name, alias;
  SelectPtr sub;
  int join = 0;  // 0 inner, 1 left, 2 right
  SourcePtr left, right;
  ExprPtr on;
  int height = 1;
};

struct SelectItem {
  ExprPtr expr;
  bool star = false;
  std::string starTable;  // t.*
  std::string alias;
};

struct OrderItem {
  ExprPtr expr;
  bool desc = false;
};

struct Core {
  bool distinct = false, distinctRow = false;
  bool top = false, topPercent = false;
  std::string topN;
  std::vector<SelectItem> items;
  std::vector<SourcePtr> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderItem> orderBy;
  std::string into;
  bool aggregate = false;   // aggregates in the select list, HAVING or ORDER BY
  bool nestedFrom = false;  // a parenthesised join, a subquery or a comma in FROM
  std::vector<SourceTable> tables;
};

struct Select {
  std::vector<Core> cores;
  std::vector<bool> unionAll;      // before cores[1..]
  std::vector<OrderItem> orderBy;  // of a union
  int height = 1;
};

struct Assignment {
  std::string column;
  ExprPtr value;
};

// A parsed statement. DDL is described by the Translation's DdlInfo alone.
struct Statement {
  StatementKind kind = StatementKind::Select;
  SelectPtr select;  // Select, SelectInto; Insert ... SELECT
  // Insert: the table, the columns named (empty: all) and VALUES (empty with a SELECT).
  std::string table;
  std::vector<std::string> columns;
  std::vector<ExprPtr> values;
  // Update: the alias the statement gives the table, and the assignments.
  std::string alias;
  std::vector<Assignment> sets;
  // Update and Delete: the condition; Delete: the sources of its FROM clause
  // and the table (or alias) whose rows go.
  ExprPtr where;
  Core from;
  std::string deleteTarget;
};

// A translation failure on its way out of the parser or the printer.
struct SqlError {
  unsigned number;
  std::string message;
};

[[noreturn]] void fail(unsigned number, std::string message);

// ASCII case-insensitive equality (keywords), and equality of names as Jet
// compares them (NameLess).
bool iequals(std::string_view a, std::string_view b);
bool sameName(std::string_view a, std::string_view b);
// Name parts joined with ".".
std::string joinParts(const std::vector<std::string>& parts);
// The text without trailing blanks and line ends.
std::string trimRight(std::string_view s);

extern const char* const kSelectMessage;

}  // namespace kh::store::jet
