/*
 * Turns Jet SQL text into syntax trees: a whole statement through parseStatement, or a lone
 * expression through parseExpression, each run by a fresh Parser over the tokens that tokenize
 * produces. The Parser is recursive descent, with one method per precedence level from Imp down to
 * ^. It fills Select, Core, Source and Expr trees and a Translation carrying the statement kind,
 * target table, parameters, column names and aliases. Errors go to fail with a Jet error number
 * and message quoting the source from exprStart_, which each clause or select item sets before
 * parsing. sawAggregate_ is cleared per clause and saved around subqueries, while depth_ and node
 * heights bound nesting.
 */
#include "jetparse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <utility>

#include "jetfunctions.h"
#include "jetlex.h"

namespace kh::store::jet {

namespace {

// True when a matches any word of the list under iequals; an empty list gives false.
bool iequalsAny(std::string_view a, std::initializer_list<const char*> list) {
  for (const char* s : list)
    if (iequals(a, s)) return true;
  return false;
}

// Words that cannot stand unbracketed as a column reference.
bool reservedInExpression(std::string_view w) {
  // A Name token spelled like one of these, in any case, is a keyword, so parsePrimary and isIdent
  // refuse it as a column. The same word in brackets, such as [Order], is a plain name because
  // Bracket tokens skip this check.
  return iequalsAny(w, {"SELECT", "FROM",  "WHERE", "GROUP",  "ORDER",   "HAVING", "UNION",       "INTO",
                        "AS",     "INNER", "JOIN",  "AND",    "OR",      "XOR",    "EQV",         "IMP",
                        "NOT",    "MOD",   "LIKE",  "BETWEEN", "IN",     "IS",     "DISTINCT",    "DISTINCTROW",
                        "TOP",    "SET",   "VALUES", "BY",    "ASC",     "DESC",   "ON",          "WITH"});
}

// Words that cannot be an alias written without AS (or follow a table name).
bool reservedAsAlias(std::string_view w) {
  // Adds the words that may follow a source in FROM or the table of UPDATE, so that in "FROM t
  // LEFT JOIN u" the LEFT is read as the join and not as an alias of t.
  return reservedInExpression(w) ||
         iequalsAny(w, {"LEFT", "RIGHT", "OUTER", "FULL", "CROSS", "ALL", "PERCENT", "UPDATE", "DELETE", "INSERT",
                        "TABLE", "INDEX", "CONSTRAINT", "PRIMARY", "UNIQUE", "REFERENCES", "OWNERACCESS", "IN"});
}

// One DDL type word: its numeric type code, its default size, whether a (n) may follow it and
// whether it makes an auto-increment column.
struct TypeName {
  const char* name;
  // Copied to ColumnDef::daoType and returned by ddlTypeFromName; synonyms such as TEXT and
  // VARCHAR share one code.
  int type;
  // The default ColumnDef::size; a (n) after a sized type replaces it.
  int size;
  bool sized;  // takes a (size)
  // Set for COUNTER and AUTOINCREMENT and copied to ColumnDef::autoIncrement.
  bool counter;
};

// Searched front to back by findDdlType; only the text and binary words are sized, each with a
// default size of 255.
const TypeName kDdlTypes[] = {
    {"TEXT", 10, 255, true, false},       {"CHAR", 10, 255, true, false},       {"VARCHAR", 10, 255, true, false},
    {"STRING", 10, 255, true, false},     {"CHARACTER", 10, 255, true, false},  {"ALPHANUMERIC", 10, 255, true, false},
    {"MEMO", 12, 0, false, false},        {"LONGTEXT", 12, 0, false, false},    {"NOTE", 12, 0, false, false},
    {"LONGCHAR", 12, 0, false, false},    {"LONG", 4, 4, false, false},         {"INTEGER", 4, 4, false, false},
    {"INT", 4, 4, false, false},          {"INTEGER4", 4, 4, false, false},     {"SHORT", 3, 2, false, false},
    {"SMALLINT", 3, 2, false, false},     {"INTEGER2", 3, 2, false, false},     {"BYTE", 2, 1, false, false},
    {"TINYINT", 2, 1, false, false},      {"INTEGER1", 2, 1, false, false},     {"COUNTER", 4, 4, false, true},
    {"AUTOINCREMENT", 4, 4, false, true}, {"SINGLE", 6, 4, false, false},       {"REAL", 6, 4, false, false},
    {"FLOAT4", 6, 4, false, false},       {"IEEESINGLE", 6, 4, false, false},   {"DOUBLE", 7, 8, false, false},
    {"FLOAT", 7, 8, false, false},        {"NUMBER", 7, 8, false, false},       {"FLOAT8", 7, 8, false, false},
    {"IEEEDOUBLE", 7, 8, false, false},   {"NUMERIC", 7, 8, false, false},      {"CURRENCY", 5, 8, false, false},
    {"MONEY", 5, 8, false, false},        {"DATETIME", 8, 8, false, false},     {"DATE", 8, 8, false, false},
    {"TIME", 8, 8, false, false},         {"TIMESTAMP", 8, 8, false, false},    {"BIT", 1, 1, false, false},
    {"YESNO", 1, 1, false, false},        {"LOGICAL", 1, 1, false, false},      {"LOGICAL1", 1, 1, false, false},
    {"BOOLEAN", 1, 1, false, false},      {"BINARY", 9, 255, true, false},      {"VARBINARY", 9, 255, true, false},
    {"LONGBINARY", 11, 0, false, false},  {"OLEOBJECT", 11, 0, false, false},   {"GENERAL", 11, 0, false, false},
    {"IMAGE", 11, 0, false, false},       {"GUID", 15, 16, false, false},       {"UNIQUEIDENTIFIER", 15, 16, false, false},
};

// Case-insensitive linear search. An unknown word gives nullptr, which parseColumnDef reports as a
// field-definition error and ddlTypeFromName turns into 0.
const TypeName* findDdlType(std::string_view name) {
  for (const TypeName& t : kDdlTypes)
    if (iequals(name, t.name)) return &t;
  return nullptr;
}

// Type names of a PARAMETERS declaration.
int parameterType(std::string_view name) {
  // Unlike kDdlTypes, INTEGER here has the same code as SHORT rather than LONG, and VALUE maps to
  // 0.
  struct {
    const char* name;
    int type;
  } const table[] = {{"TEXT", 10},     {"LONG", 4},         {"SHORT", 3},     {"INTEGER", 3},    {"BYTE", 2},
                     {"SINGLE", 6},    {"IEEESINGLE", 6},   {"DOUBLE", 7},    {"FLOAT", 7},      {"IEEEDOUBLE", 7},
                     {"CURRENCY", 5},  {"DATETIME", 8},     {"DATE", 8},      {"BIT", 1},        {"YESNO", 1},
                     {"BOOLEAN", 1},   {"LOGICAL", 1},      {"MEMO", 12},     {"LONGTEXT", 12},  {"BINARY", 9},
                     {"LONGBINARY", 11}, {"GUID", 15},      {"VALUE", 0}};
  // An unknown type word is not an error: it yields 0, the same as VALUE.
  for (const auto& e : table)
    if (iequals(name, e.name)) return e.type;
  return 0;
}

// Quotes v as an SQL string literal, doubling each single quote: O'Neil becomes 'O''Neil'. The
// token already holds only the contents, so no outer quotes are stripped here.
std::string sqlString(std::string_view v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// Prints the number a date literal becomes. A whole number under 1e15 in magnitude prints with no
// fraction, 45000.0 as "45000". Otherwise the precision grows from 1 until strtod reads the text
// back equal, so 0.25 stops at "0.25" at precision 2 instead of 17 digits; if no precision reads
// back equal, the 17-digit text is returned.
std::string oleNumberText(double d) {
  char buf[64];
  // Below 1e15 every whole double is exact, and %.0f prints it with neither exponent nor fraction.
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
  }
  // The shortest text that reads back as the same number.
  for (int prec = 1; prec <= 17; ++prec) {
    std::snprintf(buf, sizeof buf, "%.*g", prec, d);
    if (std::strtod(buf, nullptr) == d) return buf;
  }
  return buf;
}

// One Parser serves one text and one call: statement() or expression() reads toks_ from pos_
// forward, while params_, columnNames_ and aliases_ gather across the whole run before being
// handed back.
class Parser {
 public:
  // The text is tokenized once, here; lone selects the numbers and wording for a standalone
  // expression. src_ and given_ are a view and a reference, so the caller's text and name set must
  // outlive the Parser.
  Parser(std::string_view src, const NameSet& given, bool lone)
      : src_(src), toks_(tokenize(src)), given_(given), lone_(lone) {}

  Statement statement(Translation& out);
  ExprPtr expression(std::vector<std::string>& parameters);

 private:
  // --- tokens --------------------------------------------------------------
  const Token& peek(std::size_t k = 0) const {
    // Clamping to the last token, the End that tokenize always appends, makes any lookahead past
    // the end read End instead of indexing out of range.
    std::size_t i = std::min(pos_ + k, toks_.size() - 1);
    return toks_[i];
  }
  // Never steps past that End, so calling next at the end keeps returning the End token.
  const Token& next() {
    const Token& t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  // Only Name tokens count as keywords, so a bracketed [SELECT] never matches; operators compare
  // by exact text.
  static bool isKw(const Token& t, const char* kw) { return t.kind == Tk::Name && iequals(t.text, kw); }
  static bool isOp(const Token& t, const char* op) { return t.kind == Tk::Op && t.text == op; }
  bool peekKw(const char* kw, std::size_t k = 0) const { return isKw(peek(k), kw); }
  bool peekOp(const char* op, std::size_t k = 0) const { return isOp(peek(k), op); }
  bool acceptKw(const char* kw) {
    if (!peekKw(kw)) return false;
    next();
    return true;
  }
  bool acceptOp(const char* op) {
    if (!peekOp(op)) return false;
    next();
    return true;
  }
  bool atStatementEnd() const { return peek().kind == Tk::End || peekOp(";"); }

  // --- errors --------------------------------------------------------------
  // An unclosed string, date or bracket, which reports itself wherever it stands.
  static bool malformed(const Token& t) { return t.kind == Tk::Bad && t.bad != BadKind::Char; }
  // The source from exprStart_ to until, with trailing blanks trimmed; an until before the start
  // gives empty text rather than a wrapped length.
  std::string expressionText(std::size_t until) const {
    if (until < exprStart_) until = exprStart_;
    return trimRight(src_.substr(exprStart_, until - exprStart_));
  }
  // An unclosed bracket reports its contents. An unclosed string runs to the end of the text, so
  // its message quotes everything from exprStart_ on, and an unclosed date quotes up to the end of
  // the date token. An unknown character falls to exprError as a missing operator.
  [[noreturn]] void badToken(const Token& t) {
    switch (t.bad) {
      case BadKind::Bracket: fail(sqlerr::InvalidBracketing, "Invalid bracketing of name '" + t.text + "'.");
      case BadKind::String:
        fail(exprNumber(), "Syntax error in string in query expression '" + expressionText(src_.size()) + "'.");
      case BadKind::Date:
        fail(exprNumber(), "Syntax error in date in query expression '" + expressionText(t.end) + "'.");
      default: break;
    }
    exprError(t);
  }
  unsigned exprNumber() const { return lone_ ? sqlerr::SyntaxErrorLoneExpression : sqlerr::SyntaxErrorExpression; }
  // Quotes the current expression up to the end of the offending token: for "a b" started at a,
  // the message names 'a b'. Unclosed strings, dates and brackets are sent to badToken so that
  // their own message is used.
  [[noreturn]] void exprError(const Token& at) {
    if (at.kind == Tk::Bad && at.bad != BadKind::Char) badToken(at);
    std::string text = expressionText(at.end);
    if (lone_) fail(sqlerr::SyntaxErrorLoneExpression, "Syntax error (missing operator) in expression '" + text + "'.");
    fail(sqlerr::SyntaxErrorExpression, "Syntax error (missing operator) in query expression '" + text + "'.");
  }
  // A clause error; a malformed token in its place reports itself.
  [[noreturn]] void clauseError(unsigned number, const char* message) {
    if (malformed(peek())) badToken(peek());
    fail(number, message);
  }
  // After an expression of a clause only these may follow; anything else is a
  // missing operator inside that expression.
  void expectExpressionEnd(std::initializer_list<const char*> keywords, bool allowComma = false) {
    const Token& t = peek();
    if (t.kind == Tk::End || isOp(t, ";") || isOp(t, ")")) return;
    if (allowComma && isOp(t, ",")) return;
    for (const char* k : keywords)
      if (isKw(t, k)) return;
    exprError(t);
  }

  // --- names ---------------------------------------------------------------
  bool isIdent(const Token& t) const {
    return t.kind == Tk::Bracket || (t.kind == Tk::Name && !reservedInExpression(t.text));
  }
  // A malformed token reports its own error before the generic one; the returned text is the name
  // as written, or a bracket's contents.
  std::string ident(unsigned errNumber, const char* message) {
    const Token& t = peek();
    if (malformed(t)) badToken(t);
    if (!isIdent(t)) fail(errNumber, message);
    return next().text;
  }
  // A possibly qualified name (a.b or a!b).
  std::vector<std::string> nameParts() {
    std::vector<std::string> parts{next().text};
    while ((peekOp(".") || peekOp("!")) && (peek(1).kind == Tk::Name || peek(1).kind == Tk::Bracket)) {
      next();
      parts.push_back(next().text);
    }
    return parts;
  }

  // SQLite's own tables (sqlite_master, sqlite_sequence ...) are not tables of
  // the database: no statement may name them.
  static const std::string& tableName(const std::string& name) {
    if (name.size() >= 7 && iequals(std::string_view(name).substr(0, 7), "sqlite_"))
      fail(sqlerr::CantFindTable, "Couldn't find input table or query '" + name + "'.");
    return name;
  }

  // Numbers are 1-based in first-use order and a repeated name keeps its number: references to a,
  // b, a give 1, 2, 1, and params_ ends as {a, b}.
  int parameterNumber(const std::string& name) {
    auto it = paramNo_.find(name);
    if (it != paramNo_.end()) return it->second;
    params_.push_back(name);
    int n = static_cast<int>(params_.size());
    paramNo_.emplace(name, n);
    return n;
  }

  // --- expressions ---------------------------------------------------------
  // A top-level expression whose error text starts where it starts, with the
  // start kept so the caller can name the expression in its own error.
  ExprPtr clauseExpression(std::size_t& start) {
    start = peek().pos;
    exprStart_ = start;
    return parseImp();
  }

  // Nesting is bounded so that a pathological text cannot exhaust the stack.
  struct Depth {
    Parser& t;
    explicit Depth(Parser& tr) : t(tr) {
      if (++t.depth_ > 200) fail(sqlerr::QueryTooComplex, "Query is too complex.");
    }
    ~Depth() { --t.depth_; }
  };

  // Operator chains (1+1+...+1, a Or b Or ...) are read in loops but make trees
  // one level deeper per operator, and printing them, SQLite's own parser and
  // releasing the tree all recurse once per level. Every node therefore knows
  // its height, and a statement whose tree grows deeper than SQLite would take
  // is refused as too complex before any of that recursion can run out of stack.
  static constexpr int kMaxHeight = 400;
  static void checkHeight(int height) {
    if (height > kMaxHeight) fail(sqlerr::QueryTooComplex, "Query is too complex.");
  }
  // Finishes a node whose operands are in place: records and checks its height.
  static ExprPtr sized(ExprPtr e) {
    // One level above the tallest operand or subquery; a leaf built by make alone keeps the height
    // Expr starts with. For 1+2+3 the tree is (1+2)+3, so the outer node stands two levels above
    // the leaves.
    int h = e->sub ? e->sub->height : 0;
    for (const ExprPtr& a : e->args) h = std::max(h, a->height);
    e->height = h + 1;
    checkHeight(e->height);
    return e;
  }
  // An absent expression, such as a missing WHERE, counts as height 0.
  static int heightOf(const ExprPtr& e) { return e ? e->height : 0; }
  static int heightOf(const std::vector<OrderItem>& items) {
    int h = 0;
    for (const OrderItem& o : items) h = std::max(h, heightOf(o.expr));
    return h;
  }
  // The tallest part of a core; parseSelect puts the Select one level above the tallest core and
  // the union's ORDER BY.
  static int heightOf(const Core& c) {
    int h = std::max({heightOf(c.where), heightOf(c.having), heightOf(c.orderBy)});
    for (const SelectItem& i : c.items) h = std::max(h, heightOf(i.expr));
    for (const SourcePtr& s : c.from) h = std::max(h, s->height);
    for (const ExprPtr& g : c.groupBy) h = std::max(h, heightOf(g));
    return h;
  }

  static ExprPtr make(EK k) { return std::make_unique<Expr>(k); }
  // Called from the loops below, it builds left-associated trees: a-b-c becomes (a-b)-c.
  static ExprPtr binary(BinOp op, ExprPtr a, ExprPtr b) {
    ExprPtr e = make(EK::Binary);
    e->bin = op;
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return sized(std::move(e));
  }

  // Lowest precedence, and the level every nested expression restarts from (parentheses, IN lists,
  // function arguments), which is why its Depth guard counts nesting.
  ExprPtr parseImp() {
    Depth guard(*this);
    ExprPtr l = parseEqv();
    while (acceptKw("IMP")) l = binary(BinOp::Imp, std::move(l), parseEqv());
    return l;
  }
  // Each level reads its operands at the next tighter level and loops, giving from loosest to
  // tightest: Imp, Eqv, Xor, Or, And, Not, comparisons, &, + and -, Mod, \, * and /, unary sign,
  // ^.
  ExprPtr parseEqv() {
    ExprPtr l = parseXor();
    while (acceptKw("EQV")) l = binary(BinOp::Eqv, std::move(l), parseXor());
    return l;
  }
  ExprPtr parseXor() {
    ExprPtr l = parseOr();
    while (acceptKw("XOR")) l = binary(BinOp::Xor, std::move(l), parseOr());
    return l;
  }
  ExprPtr parseOr() {
    ExprPtr l = parseAnd();
    while (acceptKw("OR")) l = binary(BinOp::Or, std::move(l), parseAnd());
    return l;
  }
  ExprPtr parseAnd() {
    ExprPtr l = parseNot();
    while (acceptKw("AND")) l = binary(BinOp::And, std::move(l), parseNot());
    return l;
  }
  // NOT binds looser than comparison, so NOT a = b is NOT (a = b); NOT NOT x nests by recursion.
  ExprPtr parseNot() {
    Depth guard(*this);
    if (acceptKw("NOT")) {
      ExprPtr e = make(EK::Not);
      e->args.push_back(parseNot());
      return sized(std::move(e));
    }
    return parseCompare();
  }

  // op is written only when the token is one of the six comparison operators.
  static bool compareOp(const Token& t, CmpOp& op) {
    if (t.kind != Tk::Op) return false;
    if (t.text == "=") op = CmpOp::Eq;
    else if (t.text == "<>") op = CmpOp::Ne;
    else if (t.text == "<") op = CmpOp::Lt;
    else if (t.text == "<=") op = CmpOp::Le;
    else if (t.text == ">") op = CmpOp::Gt;
    else if (t.text == ">=") op = CmpOp::Ge;
    else return false;
    return true;
  }

  // Loops so that comparisons and postfix tests chain left to right: a = b = c is (a = b) = c.
  // Operands are read at the & level, so in a BETWEEN 1 AND 2 AND b the first AND closes BETWEEN
  // and the second is a logical And.
  ExprPtr parseCompare() {
    ExprPtr l = parseConcat();
    for (;;) {
      CmpOp op;
      if (compareOp(peek(), op)) {
        next();
        // ANY, SOME or ALL count as quantifiers only before "(SELECT"; otherwise the word is
        // parsed as an ordinary operand.
        if ((peekKw("ANY") || peekKw("SOME") || peekKw("ALL")) && peekOp("(", 1) && peekKw("SELECT", 2)) {
          l = quantified(std::move(l), op);
          continue;
        }
        ExprPtr e = make(EK::Compare);
        e->cmp = op;
        e->args.push_back(std::move(l));
        e->args.push_back(parseConcat());
        l = sized(std::move(e));
        continue;
      }
      // NOT is taken here only before LIKE, IN or BETWEEN; any other NOT is left in place for the
      // caller to report.
      bool negate = false;
      if (peekKw("NOT") && (peekKw("LIKE", 1) || peekKw("IN", 1) || peekKw("BETWEEN", 1))) {
        next();
        negate = true;
      }
      if (acceptKw("LIKE")) {
        ExprPtr e = make(EK::Like);
        e->negate = negate;
        e->args.push_back(std::move(l));
        e->args.push_back(parseConcat());
        l = sized(std::move(e));
      } else if (acceptKw("BETWEEN")) {
        ExprPtr e = make(EK::Between);
        e->negate = negate;
        e->args.push_back(std::move(l));
        e->args.push_back(parseConcat());
        if (!acceptKw("AND")) exprError(peek());
        e->args.push_back(parseConcat());
        l = sized(std::move(e));
      } else if (acceptKw("IN")) {
        // IN needs a parenthesis: "(SELECT" makes an InSelect whose subSelect consumes the ")",
        // anything else an InList of full expressions.
        if (!acceptOp("(")) exprError(peek());
        if (peekKw("SELECT")) {
          ExprPtr e = make(EK::InSelect);
          e->negate = negate;
          e->args.push_back(std::move(l));
          e->sub = subSelect();
          l = sized(std::move(e));
        } else {
          ExprPtr e = make(EK::InList);
          e->negate = negate;
          e->args.push_back(std::move(l));
          do e->args.push_back(parseImp());
          while (acceptOp(","));
          if (!acceptOp(")")) exprError(peek());
          l = sized(std::move(e));
        }
      } else if (!negate && acceptKw("IS")) {
        // IS must be followed by NULL, with an optional NOT between them that sets negate.
        ExprPtr e = make(EK::IsNull);
        e->negate = acceptKw("NOT");
        if (!acceptKw("NULL")) exprError(peek());
        e->args.push_back(std::move(l));
        l = sized(std::move(e));
      } else {
        return l;
      }
    }
  }

  // x op ANY|SOME|ALL (SELECT ...), the "(" and SELECT next.
  ExprPtr quantified(ExprPtr l, CmpOp op) {
    // The quantifier word is consumed here and the "(" next; parseCompare has already checked
    // both, and SELECT after them.
    bool all = iequals(next().text, "ALL");
    next();  // (
    SelectPtr sub = subSelect();
    Core& first = sub->cores.front();
    if (first.items.size() != 1 || first.items[0].star)
      fail(sqlerr::SubqueryOneField,
           "You've written a subquery that can return more than one field without using the EXISTS reserved word in "
           "the main query's FROM clause. Revise the SELECT statement of the subquery to request only one field.");
    if ((op == CmpOp::Eq && !all) || (op == CmpOp::Ne && all)) {
      ExprPtr e = make(EK::InSelect);
      e->negate = all;
      e->args.push_back(std::move(l));
      e->sub = std::move(sub);
      return sized(std::move(e));
    }
    first.items[0].alias = "kh_v";
    ExprPtr e = make(EK::Quantified);
    e->cmp = op;
    e->negate = all;
    e->args.push_back(std::move(l));
    e->sub = std::move(sub);
    return sized(std::move(e));
  }

  // All & operands go into one Cat node, so a & b & c stands one level above its tallest operand.
  // Operands are read at the + level, so a & b + c is a & (b + c).
  ExprPtr parseConcat() {
    ExprPtr l = parseAdd();
    if (!peekOp("&")) return l;
    ExprPtr e = make(EK::Cat);
    e->args.push_back(std::move(l));
    while (acceptOp("&")) e->args.push_back(parseAdd());
    return sized(std::move(e));
  }
  ExprPtr parseAdd() {
    ExprPtr l = parseMod();
    for (;;) {
      if (acceptOp("+")) l = binary(BinOp::Add, std::move(l), parseMod());
      else if (acceptOp("-")) l = binary(BinOp::Sub, std::move(l), parseMod());
      else return l;
    }
  }
  // Mod sits between + and \, so a + b Mod c is a + (b Mod c).
  ExprPtr parseMod() {
    ExprPtr l = parseIntDiv();
    while (acceptKw("MOD")) l = binary(BinOp::Mod, std::move(l), parseIntDiv());
    return l;
  }
  ExprPtr parseIntDiv() {
    ExprPtr l = parseMul();
    while (acceptOp("\\")) l = binary(BinOp::IntDiv, std::move(l), parseMul());
    return l;
  }
  ExprPtr parseMul() {
    ExprPtr l = parseUnary();
    for (;;) {
      if (acceptOp("*")) l = binary(BinOp::Mul, std::move(l), parseUnary());
      else if (acceptOp("/")) l = binary(BinOp::Div, std::move(l), parseUnary());
      else return l;
    }
  }
  ExprPtr negate(ExprPtr x) {
    ExprPtr e = make(EK::Neg);
    e->args.push_back(std::move(x));
    return sized(std::move(e));
  }
  // A sign binds looser than ^, so -2^2 is Neg(2^2); a unary plus is dropped and leaves no node.
  ExprPtr parseUnary() {
    Depth guard(*this);
    if (acceptOp("-")) return negate(parseUnary());
    if (acceptOp("+")) return parseUnary();
    return parsePow();
  }
  // The exponent may carry its own sign, 2^-1 being Pow(2, Neg(1)), but no ^ of its own:
  // parsePow's loop makes 2^3^2 read as (2^3)^2.
  ExprPtr parsePowOperand() {
    Depth guard(*this);
    if (acceptOp("-")) return negate(parsePowOperand());
    if (acceptOp("+")) return parsePowOperand();
    return parsePrimary();
  }
  ExprPtr parsePow() {
    ExprPtr l = parsePrimary();
    while (acceptOp("^")) l = binary(BinOp::Pow, std::move(l), parsePowOperand());
    return l;
  }

  // Saving exprStart_ and sawAggregate_ keeps the subquery from moving the outer clause's error
  // text or marking it aggregate, so WHERE x IN (SELECT Max(y) FROM t) is not an aggregate in
  // WHERE. The closing ")" is required here.
  SelectPtr subSelect() {
    // The "(" has been read and SELECT is next.
    std::size_t savedStart = exprStart_;
    bool savedAgg = sawAggregate_;
    SelectPtr s = parseSelect(false);
    exprStart_ = savedStart;
    sawAggregate_ = savedAgg;
    if (!acceptOp(")")) exprError(peek());
    return s;
  }

  // Literals are leaves and get no sized call. A Number keeps its text as written, a String is
  // requoted, and a Date becomes its numeric value.
  ExprPtr parsePrimary() {
    const Token& t = peek();
    switch (t.kind) {
      case Tk::Number: {
        ExprPtr e = make(EK::Number);
        e->text = next().text;
        return e;
      }
      case Tk::String: {
        ExprPtr e = make(EK::String);
        e->text = sqlString(next().text);
        return e;
      }
      case Tk::Date: {
        double d = 0;
        // A date the lexer closed but parseDateText cannot read gets the same date message as an
        // unclosed one.
        if (!parseDateText(t.text, d))
          fail(exprNumber(), "Syntax error in date in query expression '" + expressionText(t.end) + "'.");
        next();
        ExprPtr e = make(EK::Date);
        std::string n = oleNumberText(d);
        // A negative value is parenthesized, as (-1.5), so its sign stays part of one operand
        // wherever the text is placed.
        e->text = d < 0 ? "(" + n + ")" : n;
        return e;
      }
      // badToken does not return, so this case never falls into the Op case.
      case Tk::Bad: badToken(t);
      case Tk::Op:
        // A "(" opens either a subquery expression or a grouped expression; the parentheses leave
        // no node of their own.
        if (isOp(t, "(")) {
          next();
          if (peekKw("SELECT")) {
            ExprPtr e = make(EK::Subquery);
            e->sub = subSelect();
            return sized(std::move(e));
          }
          ExprPtr e = parseImp();
          if (!acceptOp(")")) exprError(peek());
          return e;
        }
        exprError(t);
      case Tk::Bracket: return nameReference();
      case Tk::Name: break;
      case Tk::End: exprError(t);
    }
    if (isKw(t, "NULL")) {
      next();
      return make(EK::Null);
    }
    // YES and ON stand for true, NO and OFF for false; true is written as -1 and false as 0.
    if (isKw(t, "TRUE") || isKw(t, "YES") || isKw(t, "ON") || isKw(t, "FALSE") || isKw(t, "NO") || isKw(t, "OFF")) {
      bool truth = isKw(t, "TRUE") || isKw(t, "YES") || isKw(t, "ON");
      next();
      ExprPtr e = make(EK::Bool);
      e->text = truth ? "-1" : "0";
      return e;
    }
    if (isKw(t, "EXISTS")) {
      next();
      if (!acceptOp("(") || !peekKw("SELECT")) exprError(peek());
      ExprPtr e = make(EK::Exists);
      e->sub = subSelect();
      return sized(std::move(e));
    }
    // A name followed by "(" is a function call and goes to functionCall before the reserved-word
    // test below.
    if (peekOp("(", 1)) return functionCall();
    if (reservedInExpression(t.text)) exprError(t);
    return nameReference();
  }

  // A name, plain or qualified, that PARAMETERS declared or the caller supplied becomes a numbered
  // parameter; any other becomes a column, and its joined key is recorded in columnNames_.
  ExprPtr nameReference() {
    std::vector<std::string> parts = nameParts();
    std::string key = joinParts(parts);
    if (declared_.count(key) || given_.count(key)) {
      ExprPtr e = make(EK::Param);
      e->param = parameterNumber(key);
      return e;
    }
    ExprPtr e = make(EK::Column);
    columnNames_.insert(std::move(key));
    e->parts = std::move(parts);
    return e;
  }

  // The caller has seen the "(" after the name. Only COUNT takes (*), which becomes a Star
  // argument and skips the arity check; an empty list such as Now() gives no arguments.
  ExprPtr functionCall() {
    const Token& nameTok = next();
    std::string name = nameTok.text;
    next();  // (
    std::vector<ExprPtr> args;
    bool star = false;
    if (peekOp("*") && peekOp(")", 1) && iequals(name, "COUNT")) {
      next();
      star = true;
    } else if (!peekOp(")")) {
      do args.push_back(parseImp());
      while (acceptOp(","));
    }
    // Held before the ")" is consumed so arity errors quote the expression through that
    // parenthesis.
    const Token& close = peek();
    if (!acceptOp(")")) exprError(close);
    auto arity = [&](std::size_t lo, std::size_t hi) {
      if (args.size() < lo || args.size() > hi)
        fail(exprNumber(), "Wrong number of arguments used with function in query expression '" +
                               expressionText(close.end) + "'.");
    };
    // A trailing $ is ignored only for IIF, SWITCH, NZ and ISNULL, which become node kinds of
    // their own, so Iif$(a, b, c) is IIF(a, b, c). Other names, $ included, go to findJetFunction
    // as written.
    std::string bare = name;
    if (!bare.empty() && bare.back() == '$') bare.pop_back();
    if (iequals(bare, "IIF")) {
      arity(3, 3);
      ExprPtr e = make(EK::Iif);
      e->args = std::move(args);
      return sized(std::move(e));
    }
    if (iequals(bare, "SWITCH")) {
      // Switch takes condition and value pairs; an odd count reaches arity(0, 0), which fails
      // because the list is not empty.
      if (args.empty() || args.size() % 2) arity(0, 0);
      ExprPtr e = make(EK::Switch);
      e->args = std::move(args);
      return sized(std::move(e));
    }
    if (iequals(bare, "NZ")) {
      arity(1, 2);
      ExprPtr e = make(EK::Nz);
      e->args = std::move(args);
      return sized(std::move(e));
    }
    if (iequals(bare, "ISNULL")) {
      arity(1, 1);
      // ISNULL(x) builds the same IsNull node as "x IS NULL".
      ExprPtr e = make(EK::IsNull);
      e->args = std::move(args);
      return sized(std::move(e));
    }
    const FunctionInfo* fn = findJetFunction(name);
    if (!fn) fail(sqlerr::UndefinedFunction, "Undefined function '" + name + "' in expression.");
    if (star) {
      args.push_back(make(EK::Star));
    } else {
      // A negative maxArgs means no upper limit, cast to the largest size_t.
      arity(static_cast<std::size_t>(fn->minArgs),
            fn->maxArgs < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(fn->maxArgs));
    }
    // Marks the clause being parsed; its caller decides whether an aggregate is allowed there.
    if (fn->aggregate) sawAggregate_ = true;
    ExprPtr e = make(EK::Func);
    e->fn = fn;
    e->args = std::move(args);
    return sized(std::move(e));
  }

  // --- SELECT --------------------------------------------------------------
  SelectPtr parseSelect(bool topLevel);
  void parseCore(Core& core, bool topLevel);
  void parseSelectItem(Core& core);
  void parseFrom(Core& core);
  SourcePtr parseTableExpr(Core& core);
  SourcePtr parseSourcePrimary(Core& core);
  std::vector<OrderItem> parseOrderBy();

  // --- other statements ----------------------------------------------------
  void parseParameters(Translation& out);
  void parseInsert(Translation& out, Statement& st);
  void parseUpdate(Translation& out, Statement& st);
  void parseDelete(Translation& out, Statement& st);
  void parseCreate(Translation& out);
  void parseDrop(Translation& out);
  void parseAlter(Translation& out);
  ColumnDef parseColumnDef(DdlInfo& ddl, unsigned errNumber, const char* message);
  void parseTableConstraint(DdlInfo& ddl, std::string name);
  std::vector<std::string> parenNameList(unsigned errNumber, const char* message);
  // The condition of an UPDATE or DELETE, which may hold no aggregate.
  ExprPtr whereClause() {
    std::size_t start = 0;
    sawAggregate_ = false;
    ExprPtr where = clauseExpression(start);
    if (sawAggregate_)
      fail(sqlerr::AggregateInWhere,
           "Can't have aggregate function in WHERE clause (" + trimRight(src_.substr(start, peek().pos - start)) + ").");
    expectExpressionEnd({"WITH"});
    return where;
  }
  void addIndex(DdlInfo& ddl, IndexDef index);

  // A view into the caller's text; every token position and error quote indexes it.
  std::string_view src_;
  std::vector<Token> toks_;
  std::size_t pos_ = 0;
  // Names the caller treats as parameters; with declared_ they turn references into Param nodes.
  const NameSet& given_;
  // Names from a PARAMETERS clause, filled before the statement body is parsed.
  NameSet declared_;
  bool lone_;
  // Offset in src_ where the expression being parsed starts; error messages quote from here.
  std::size_t exprStart_ = 0;
  // Number of open Depth guards.
  int depth_ = 0;
  // Set by functionCall for an aggregate; each clause clears it, and subqueries save and restore
  // it.
  bool sawAggregate_ = false;
  // Parameter names in first-use order; each name's position plus one is the number paramNo_ maps
  // it to.
  std::vector<std::string> params_;
  std::map<std::string, int, NameLess> paramNo_;
  // Every column reference key and every AS alias of a select item, handed to the Translation at
  // the end.
  NameSet columnNames_, aliases_;
};

// ---------------------------------------------------------------------------
// SELECT parsing

SelectPtr Parser::parseSelect(bool topLevel) {
  // Parses the first core, then one more core for each UNION, recording its ALL flag in unionAll.
  // A branch may not carry ORDER BY before UNION; a following branch may be parenthesized or
  // written TABLE t.
  Depth guard(*this);
  auto sel = std::make_unique<Select>();
  sel->cores.emplace_back();
  parseCore(sel->cores.back(), topLevel);
  while (peekKw("UNION")) {
    next();
    bool all = acceptKw("ALL");
    if (!sel->cores.back().orderBy.empty() || (sel->cores.size() > 1 && !sel->cores.back().into.empty()))
      fail(sqlerr::SyntaxErrorUnion, "Syntax error in union query.");
    bool paren = false;
    if (peekOp("(") && peekKw("SELECT", 1)) {
      next();
      paren = true;
    }
    if (!peekKw("SELECT") && !peekKw("TABLE")) clauseError(sqlerr::SyntaxErrorUnion, "Syntax error in union query.");
    sel->unionAll.push_back(all);
    sel->cores.emplace_back();
    parseCore(sel->cores.back(), false);
    if (paren && !acceptOp(")")) clauseError(sqlerr::SyntaxErrorUnion, "Syntax error in union query.");
    if (!sel->cores.back().into.empty()) fail(sqlerr::SyntaxErrorUnion, "Syntax error in union query.");
  }
  // In a union, the ORDER BY parsed with the last branch orders the whole result, so SELECT a FROM
  // t UNION SELECT b FROM u ORDER BY 1 sorts the union rather than u alone.
  if (sel->cores.size() > 1) {
    sel->orderBy = std::move(sel->cores.back().orderBy);
    sel->cores.back().orderBy.clear();
  }
  int h = heightOf(sel->orderBy);
  for (const Core& c : sel->cores) h = std::max(h, heightOf(c));
  sel->height = h + 1;
  checkHeight(sel->height);
  return sel;
}

// topLevel permits INTO, which only the outermost SELECT of a statement may have. The caller's
// sawAggregate_ is restored at the end, so parsing this core never changes the flag of an
// enclosing clause.
void Parser::parseCore(Core& core, bool topLevel) {
  // TABLE t stands for SELECT * FROM t: one table source and one star item, with no other clauses
  // read.
  if (acceptKw("TABLE")) {
    // TABLE t, as a union branch: every row of t.
    auto src = std::make_unique<Source>();
    src->name = tableName(ident(sqlerr::SyntaxErrorUnion, "Syntax error in union query."));
    core.tables.push_back({src->name, ""});
    core.from.push_back(std::move(src));
    SelectItem star;
    star.star = true;
    core.items.push_back(std::move(star));
    return;
  }
  if (!acceptKw("SELECT")) clauseError(sqlerr::InvalidSql, "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
  if (acceptKw("DISTINCTROW")) core.distinctRow = true;
  else if (acceptKw("DISTINCT")) core.distinct = true;
  else acceptKw("ALL");
  // TOP needs a number made only of digits, so TOP 10 PERCENT passes while TOP 1.5 or TOP n fails.
  if (acceptKw("TOP")) {
    const Token& n = peek();
    bool integer = n.kind == Tk::Number && n.text.find_first_not_of("0123456789") == std::string::npos;
    if (!integer) clauseError(sqlerr::SyntaxErrorSelect, kSelectMessage);
    core.top = true;
    core.topN = next().text;
    core.topPercent = acceptKw("PERCENT");
  }
  // The flag is cleared for the select list and read back after it, so an aggregate in the list
  // marks the core as aggregate.
  bool savedAgg = sawAggregate_;
  sawAggregate_ = false;
  do parseSelectItem(core);
  while (acceptOp(","));
  bool aggregate = sawAggregate_;
  if (acceptKw("INTO")) {
    if (!topLevel) fail(sqlerr::SyntaxErrorSelect, kSelectMessage);
    core.into = ident(sqlerr::SyntaxErrorSelect, kSelectMessage);
    // INTO t IN 'other', naming an external database, is refused.
    if (peekKw("IN")) fail(sqlerr::SyntaxErrorSelect, kSelectMessage);
  }
  if (acceptKw("FROM")) parseFrom(core);
  if (acceptKw("WHERE")) {
    sawAggregate_ = false;
    std::size_t start = 0;
    core.where = clauseExpression(start);
    if (sawAggregate_)
      fail(sqlerr::AggregateInWhere,
           "Can't have aggregate function in WHERE clause (" + trimRight(src_.substr(start, peek().pos - start)) + ").");
    expectExpressionEnd({"GROUP", "ORDER", "HAVING", "UNION", "WITH"});
  }
  if (peekKw("GROUP")) {
    next();
    if (!acceptKw("BY")) clauseError(sqlerr::SyntaxErrorGroupBy, "Syntax error in GROUP BY clause.");
    do {
      std::size_t start = 0;
      if (atStatementEnd()) clauseError(sqlerr::SyntaxErrorGroupBy, "Syntax error in GROUP BY clause.");
      core.groupBy.push_back(clauseExpression(start));
      expectExpressionEnd({"ORDER", "HAVING", "UNION", "WITH"}, true);
    } while (acceptOp(","));
  }
  // Aggregates in GROUP BY are dropped by this reset; only those in the select list, HAVING or
  // ORDER BY set core.aggregate.
  sawAggregate_ = false;
  if (acceptKw("HAVING")) {
    std::size_t start = 0;
    core.having = clauseExpression(start);
    expectExpressionEnd({"ORDER", "UNION", "WITH"});
  }
  if (peekKw("ORDER")) core.orderBy = parseOrderBy();
  core.aggregate = aggregate || sawAggregate_;
  sawAggregate_ = savedAgg;
}

// exprStart_ is set per item so an error quotes only that item. Besides expressions an item may be
// *, t.* or t!*; an alias needs AS here, so SELECT a b FROM t is a missing operator quoting "a b".
void Parser::parseSelectItem(Core& core) {
  exprStart_ = peek().pos;
  SelectItem item;
  if (peekOp("*")) {
    next();
    item.star = true;
  } else if ((peek().kind == Tk::Name || peek().kind == Tk::Bracket) && (peekOp(".", 1) || peekOp("!", 1)) &&
             peekOp("*", 2)) {
    item.star = true;
    item.starTable = next().text;
    next();
    next();
  } else {
    // Catches an empty item, as in "SELECT FROM t" or "SELECT a, FROM t".
    if (peekKw("FROM") || atStatementEnd()) clauseError(sqlerr::SyntaxErrorSelect, kSelectMessage);
    item.expr = parseImp();
    if (acceptKw("AS")) {
      const Token& a = peek();
      if (malformed(a)) badToken(a);
      if (a.kind != Tk::Name && a.kind != Tk::Bracket) clauseError(sqlerr::SyntaxErrorSelect, kSelectMessage);
      item.alias = next().text;
      aliases_.insert(item.alias);
    }
  }
  expectExpressionEnd({"FROM", "INTO", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "WITH"}, true);
  core.items.push_back(std::move(item));
}

// Comma-separated sources, more than one marking the FROM as nested. Afterwards only a clause
// keyword, ";", ")" or the end may follow: a stray JOIN or ON is reported as a join error,
// anything else as a FROM error.
void Parser::parseFrom(Core& core) {
  do core.from.push_back(parseTableExpr(core));
  while (acceptOp(","));
  if (core.from.size() > 1) core.nestedFrom = true;
  const Token& t = peek();
  if (!(t.kind == Tk::End || isOp(t, ";") || isOp(t, ")") || isKw(t, "WHERE") || isKw(t, "GROUP") ||
        isKw(t, "ORDER") || isKw(t, "HAVING") || isKw(t, "UNION") || isKw(t, "WITH")))
    clauseError(isKw(t, "JOIN") || isKw(t, "ON") ? sqlerr::SyntaxErrorJoin : sqlerr::SyntaxErrorFrom,
                isKw(t, "JOIN") || isKw(t, "ON") ? "Syntax error in JOIN operation." : "Syntax error in FROM clause.");
}

// Builds joins left-deep: a INNER JOIN b ON x LEFT JOIN c ON y gives Join(Join(a, b), c). join is
// 0 for inner (JOIN alone counts as inner), 1 for left and 2 for right, OUTER being optional;
// FULL, CROSS or a join word without JOIN is an error, and every join needs ON.
SourcePtr Parser::parseTableExpr(Core& core) {
  SourcePtr left = parseSourcePrimary(core);
  for (;;) {
    int type = -1;
    if (peekKw("INNER") && peekKw("JOIN", 1)) {
      type = 0;
      next();
    } else if (peekKw("JOIN")) {
      type = 0;
    } else if ((peekKw("LEFT") || peekKw("RIGHT")) && (peekKw("JOIN", 1) || (peekKw("OUTER", 1) && peekKw("JOIN", 2)))) {
      type = peekKw("LEFT") ? 1 : 2;
      next();
      acceptKw("OUTER");
    } else if (peekKw("INNER") || peekKw("LEFT") || peekKw("RIGHT") || peekKw("OUTER") || peekKw("FULL") ||
               peekKw("CROSS")) {
      clauseError(sqlerr::SyntaxErrorJoin, "Syntax error in JOIN operation.");
    }
    if (type < 0) return left;
    next();  // JOIN
    SourcePtr right = parseSourcePrimary(core);
    if (!acceptKw("ON")) clauseError(sqlerr::SyntaxErrorJoin, "Syntax error in JOIN operation.");
    auto join = std::make_unique<Source>();
    join->kind = Source::Join;
    join->join = type;
    join->left = std::move(left);
    join->right = std::move(right);
    std::size_t start = 0;
    // Aggregates inside ON leave the core's flag as it was.
    bool savedAgg = sawAggregate_;
    join->on = clauseExpression(start);
    sawAggregate_ = savedAgg;
    // One level above the tallest of the two sides and the condition.
    join->height = std::max({join->left->height, join->right->height, join->on->height}) + 1;
    checkHeight(join->height);
    expectExpressionEnd({"INNER", "LEFT", "RIGHT", "JOIN", "WHERE", "GROUP", "ORDER", "HAVING", "UNION", "WITH"}, true);
    left = std::move(join);
  }
}

SourcePtr Parser::parseSourcePrimary(Core& core) {
  Depth guard(*this);
  // An alias follows AS, or stands bare when it is bracketed or a word reservedAsAlias does not
  // refuse.
  auto alias = [&](Source& s) {
    if (acceptKw("AS")) {
      const Token& a = peek();
      if (malformed(a)) badToken(a);
      if (a.kind != Tk::Name && a.kind != Tk::Bracket) clauseError(sqlerr::SyntaxErrorFrom, "Syntax error in FROM clause.");
      s.alias = next().text;
    } else if (peek().kind == Tk::Bracket || (peek().kind == Tk::Name && !reservedAsAlias(peek().text))) {
      s.alias = next().text;
    }
  };
  if (peekOp("(")) {
    next();
    core.nestedFrom = true;
    if (peekKw("SELECT")) {
      auto s = std::make_unique<Source>();
      s->kind = Source::Sub;
      std::size_t savedStart = exprStart_;
      bool savedAgg = sawAggregate_;
      s->sub = parseSelect(false);
      s->height = s->sub->height + 1;
      exprStart_ = savedStart;
      sawAggregate_ = savedAgg;
      if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorFrom, "Syntax error in FROM clause.");
      alias(*s);
      // A subquery has no table name, only its alias, which may be empty.
      core.tables.push_back({"", s->alias});
      return s;
    }
    SourcePtr inner = parseTableExpr(core);
    if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorJoin, "Syntax error in JOIN operation.");
    return inner;
  }
  const Token& t = peek();
  if (malformed(t)) badToken(t);
  if (t.kind != Tk::Bracket && (t.kind != Tk::Name || reservedAsAlias(t.text)))
    fail(sqlerr::SyntaxErrorFrom, "Syntax error in FROM clause.");
  auto s = std::make_unique<Source>();
  s->name = tableName(next().text);
  // A qualified table name such as db.t is refused.
  if (peekOp(".") || peekOp("!")) fail(sqlerr::SyntaxErrorFrom, "Syntax error in FROM clause.");
  alias(*s);
  core.tables.push_back({s->name, s->alias});
  return s;
}

// The caller has seen ORDER. Each item is an expression with an optional ASC or DESC, ascending by
// default; an empty item, or ")" right after BY or a comma, is an error.
std::vector<OrderItem> Parser::parseOrderBy() {
  next();  // ORDER
  if (!acceptKw("BY")) clauseError(sqlerr::SyntaxErrorOrderBy, "Syntax error in ORDER BY clause.");
  std::vector<OrderItem> out;
  do {
    if (atStatementEnd() || peekOp(")")) clauseError(sqlerr::SyntaxErrorOrderBy, "Syntax error in ORDER BY clause.");
    OrderItem o;
    std::size_t start = 0;
    o.expr = clauseExpression(start);
    if (acceptKw("DESC")) o.desc = true;
    else acceptKw("ASC");
    expectExpressionEnd({"UNION", "WITH"}, true);
    out.push_back(std::move(o));
  } while (acceptOp(","));
  return out;
}

// ---------------------------------------------------------------------------
// Other statements

void Parser::parseParameters(Translation& out) {
  next();  // PARAMETERS
  do {
    const Token& t = peek();
    if (malformed(t)) badToken(t);
    if (t.kind != Tk::Name && t.kind != Tk::Bracket)
      fail(sqlerr::SyntaxErrorParameters, "Syntax error in PARAMETER clause.");
    std::string name = joinParts(nameParts());
    if (peek().kind != Tk::Name) clauseError(sqlerr::SyntaxErrorParameters, "Syntax error in PARAMETER clause.");
    // An unknown type word is accepted and recorded as 0.
    int type = parameterType(next().text);
    if (acceptOp("(")) {
      if (peek().kind != Tk::Number || !peekOp(")", 1))
        clauseError(sqlerr::SyntaxErrorParameters, "Syntax error in PARAMETER clause.");
      next();
      next();
    }
    if (!declared_.count(name)) {
      declared_.insert(name);
      out.declaredParameters.push_back({name, type});
    }
  } while (acceptOp(","));
  if (!acceptOp(";")) clauseError(sqlerr::SyntaxErrorParameters, "Syntax error in PARAMETER clause.");
}

// The target may not be qualified or carry IN. A column list, a "(" not opening SELECT, keeps only
// the last part of each name, so t.a is stored as a. The source is VALUES (...), whose count must
// match the column list when one is given, or a SELECT, optionally parenthesized, that may not
// have INTO.
void Parser::parseInsert(Translation& out, Statement& st) {
  const char* msg = "Syntax error in INSERT INTO statement.";
  next();  // INSERT
  if (!acceptKw("INTO")) clauseError(sqlerr::SyntaxErrorInsert, msg);
  out.kind = StatementKind::Insert;
  out.targetTable = tableName(ident(sqlerr::SyntaxErrorInsert, msg));
  if (peekOp(".") || peekOp("!") || peekKw("IN")) clauseError(sqlerr::SyntaxErrorInsert, msg);
  st.table = out.targetTable;
  if (peekOp("(") && !peekKw("SELECT", 1)) {
    next();
    do {
      if (!isIdent(peek())) clauseError(sqlerr::SyntaxErrorInsert, msg);
      std::vector<std::string> parts = nameParts();
      out.insertColumns.push_back(parts.back());
    } while (acceptOp(","));
    if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorInsert, msg);
    st.columns = out.insertColumns;
  }
  if (acceptKw("VALUES")) {
    if (!acceptOp("(")) clauseError(sqlerr::SyntaxErrorInsert, msg);
    do {
      if (peekOp(")")) clauseError(sqlerr::SyntaxErrorInsert, msg);
      std::size_t start = 0;
      st.values.push_back(clauseExpression(start));
      expectExpressionEnd({}, true);
    } while (acceptOp(","));
    if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorInsert, msg);
    if (!out.insertColumns.empty() && st.values.size() != out.insertColumns.size())
      fail(sqlerr::ValuesCountMismatch, "Number of query values and destination fields aren't the same.");
  } else if (peekKw("SELECT") || (peekOp("(") && peekKw("SELECT", 1))) {
    bool paren = acceptOp("(");
    st.select = parseSelect(false);
    if (paren && !acceptOp(")")) clauseError(sqlerr::SyntaxErrorInsert, msg);
  } else {
    clauseError(sqlerr::SyntaxErrorInsert, msg);
  }
}

// DISTINCTROW or DISTINCT after UPDATE is accepted and dropped, and a second table or a join makes
// the query not updatable. Each SET target has at most two parts and a qualifier must be the table
// or its alias, as in UPDATE t AS x SET x.a = 1; only the column part is stored.
void Parser::parseUpdate(Translation& out, Statement& st) {
  const char* msg = "Syntax error in UPDATE statement.";
  next();  // UPDATE
  if (!acceptKw("DISTINCTROW")) acceptKw("DISTINCT");
  out.kind = StatementKind::Update;
  out.targetTable = tableName(ident(sqlerr::SyntaxErrorUpdate, msg));
  st.table = out.targetTable;
  std::string& alias = st.alias;
  if (acceptKw("AS")) alias = ident(sqlerr::SyntaxErrorUpdate, msg);
  else if (peek().kind == Tk::Bracket || (peek().kind == Tk::Name && !reservedAsAlias(peek().text) && !peekKw("SET")))
    alias = next().text;
  if (peekOp(",") || peekKw("INNER") || peekKw("LEFT") || peekKw("RIGHT") || peekKw("JOIN"))
    fail(sqlerr::QueryNotUpdatable, "Operation must use an updatable query.");
  if (!acceptKw("SET")) clauseError(sqlerr::SyntaxErrorUpdate, msg);
  do {
    if (!isIdent(peek())) clauseError(sqlerr::SyntaxErrorUpdate, msg);
    std::vector<std::string> parts = nameParts();
    if (parts.size() > 2) clauseError(sqlerr::SyntaxErrorUpdate, msg);
    if (parts.size() == 2 && !sameName(parts[0], out.targetTable) && !(alias.size() && sameName(parts[0], alias)))
      clauseError(sqlerr::SyntaxErrorUpdate, msg);
    if (!acceptOp("=")) clauseError(sqlerr::SyntaxErrorUpdate, msg);
    std::size_t start = 0;
    ExprPtr v = clauseExpression(start);
    expectExpressionEnd({"WHERE", "WITH"}, true);
    st.sets.push_back({parts.back(), std::move(v)});
  } while (acceptOp(","));
  if (acceptKw("WHERE")) st.where = whereClause();
}

// Accepts DELETE FROM t, DELETE * FROM t, DELETE t.* FROM ... and DELETE t.a FROM .... target
// comes from the last t.* entry, or else from the first two-part name; a single name such as
// DELETE a FROM t sets nothing.
void Parser::parseDelete(Translation& out, Statement& st) {
  const char* msg = "Syntax error in DELETE statement.";
  next();  // DELETE
  if (!acceptKw("DISTINCTROW")) acceptKw("DISTINCT");
  out.kind = StatementKind::Delete;
  std::string target;  // the table or alias named before FROM
  if (acceptOp("*")) {
  } else if (!peekKw("FROM")) {
    do {
      if (!isIdent(peek())) clauseError(sqlerr::SyntaxErrorDelete, msg);
      std::vector<std::string> parts = nameParts();
      if ((parts.size() == 1 && acceptOp(".")) || (parts.size() == 1 && acceptOp("!"))) {
        if (!acceptOp("*")) clauseError(sqlerr::SyntaxErrorDelete, msg);
        target = parts[0];
      } else if (parts.size() == 2 && target.empty()) {
        target = parts[0];
      }
    } while (acceptOp(","));
  }
  if (!acceptKw("FROM")) clauseError(sqlerr::SyntaxErrorDelete, msg);
  Core& core = st.from;
  parseFrom(core);
  if (acceptKw("WHERE")) st.where = whereClause();
  // With one plain table, a named target must match its name or alias, and that table is the
  // target.
  const bool single = core.from.size() == 1 && core.from[0]->kind == Source::Table;
  if (single) {
    const Source& s = *core.from[0];
    if (!target.empty() && !sameName(target, s.name) && !sameName(target, s.alias))
      fail(sqlerr::DeleteTableUnspecified, "Specify the table containing the records you want to delete.");
    out.targetTable = s.name;
    return;
  }
  // Several tables: the rows of the named one that the join selects go.
  if (target.empty()) fail(sqlerr::DeleteTableUnspecified, "Specify the table containing the records you want to delete.");
  // Among the named tables of the FROM, the last whose alias equals target, or whose name does
  // when it has no alias, is chosen: in DELETE o.* FROM Orders AS o INNER JOIN c ON ..., target o
  // selects Orders.
  const SourceTable* found = nullptr;
  for (const SourceTable& t : core.tables)
    if (!t.name.empty() && (sameName(t.alias, target) || (t.alias.empty() && sameName(t.name, target)))) found = &t;
  if (!found) fail(sqlerr::DeleteTableUnspecified, "Specify the table containing the records you want to delete.");
  out.targetTable = found->name;
  // deleteTarget keeps the name as written in the DELETE list, alias or table.
  st.deleteTarget = target;
}

// Requires "(", at least one name, and ")".
std::vector<std::string> Parser::parenNameList(unsigned errNumber, const char* message) {
  if (!acceptOp("(")) clauseError(errNumber, message);
  std::vector<std::string> names;
  do names.push_back(ident(errNumber, message));
  while (acceptOp(","));
  if (!acceptOp(")")) clauseError(errNumber, message);
  return names;
}

// A second primary key fails whether it comes from a column or a table constraint.
void Parser::addIndex(DdlInfo& ddl, IndexDef index) {
  if (index.primary)
    for (const IndexDef& i : ddl.indexes)
      if (i.primary) fail(sqlerr::PrimaryKeyExists, "Primary key already exists.");
  ddl.indexes.push_back(std::move(index));
}

// After the name and a type word from kDdlTypes, a size in parentheses is allowed only for sized
// types and must be 1 to 255: TEXT(50) gives 50, while TEXT(300) and LONG(4) fail. Modifiers then
// follow in any order until none matches, and a duplicate column name fails last.
ColumnDef Parser::parseColumnDef(DdlInfo& ddl, unsigned errNumber, const char* message) {
  const char* fieldMsg = "Syntax error in field definition.";
  ColumnDef col;
  col.name = ident(errNumber, message);
  if (peek().kind != Tk::Name) clauseError(sqlerr::SyntaxErrorFieldDef, fieldMsg);
  const TypeName* type = findDdlType(next().text);
  if (!type) fail(sqlerr::SyntaxErrorFieldDef, fieldMsg);
  col.daoType = type->type;
  col.size = type->size;
  col.autoIncrement = type->counter;
  if (acceptOp("(")) {
    const Token& n = peek();
    // At most four digits keeps stoi from overflowing before the range test.
    if (!type->sized || n.kind != Tk::Number || n.text.find_first_not_of("0123456789") != std::string::npos ||
        n.text.size() > 4)
      clauseError(sqlerr::SyntaxErrorFieldDef, fieldMsg);
    int size = std::stoi(next().text);
    if (size < 1 || size > 255 || !acceptOp(")")) clauseError(sqlerr::SyntaxErrorFieldDef, fieldMsg);
    col.size = size;
  }
  for (;;) {
    if (peekKw("NOT") && peekKw("NULL", 1)) {
      next();
      next();
      col.notNull = true;
      continue;
    }
    // A bare NULL is accepted and changes nothing, as is WITH COMPRESSION or WITH COMP below.
    if (acceptKw("NULL")) continue;
    if (peekKw("WITH") && (peekKw("COMPRESSION", 1) || peekKw("COMP", 1))) {
      next();
      next();
      continue;
    }
    std::string constraintName;
    bool named = false;
    if (acceptKw("CONSTRAINT")) {
      constraintName = ident(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
      named = true;
    }
    // A column PRIMARY KEY or UNIQUE becomes a one-column ascending index named by the constraint,
    // empty if unnamed; PRIMARY KEY also makes it unique and required.
    if (peekKw("PRIMARY") || peekKw("UNIQUE")) {
      IndexDef index;
      index.name = constraintName;
      index.columns.push_back({col.name, false});
      if (acceptKw("PRIMARY")) {
        if (!acceptKw("KEY")) clauseError(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
        index.primary = index.unique = index.required = true;
      } else {
        next();
        index.unique = true;
      }
      addIndex(ddl, std::move(index));
      continue;
    }
    // REFERENCES t [(cols)] records a foreign key from this column; the referenced columns stay
    // empty when no list follows.
    if (acceptKw("REFERENCES")) {
      ForeignKeyDef fk;
      fk.name = constraintName;
      fk.columns.push_back(col.name);
      fk.referencedTable = ident(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
      if (peekOp("("))
        fk.referencedColumns = parenNameList(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
      ddl.foreignKeys.push_back(std::move(fk));
      continue;
    }
    // A constraint name must be followed by one of the forms above or by NOT NULL.
    if (named) {
      if (peekKw("NOT") && peekKw("NULL", 1)) {
        next();
        next();
        col.notNull = true;
        continue;
      }
      clauseError(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
    }
    break;
  }
  // Compares with the columns already in ddl, so duplicates are caught within one CREATE TABLE.
  for (const ColumnDef& c : ddl.columns)
    if (sameName(c.name, col.name))
      fail(sqlerr::CantDefineFieldTwice, "Can't define field more than once.");
  return col;
}

// Table-level forms: PRIMARY KEY (cols), UNIQUE (cols) and FOREIGN KEY (cols) REFERENCES t
// [(cols)], with name empty when no CONSTRAINT word preceded. Index columns are ascending, and
// anything else is a constraint error.
void Parser::parseTableConstraint(DdlInfo& ddl, std::string name) {
  const char* msg = "Syntax error in CONSTRAINT clause.";
  // PRIMARY is consumed here while UNIQUE is only peeked and consumed just below.
  if (acceptKw("PRIMARY") || peekKw("UNIQUE")) {
    IndexDef index;
    index.name = std::move(name);
    if (acceptKw("UNIQUE")) {
      index.unique = true;
    } else {
      if (!acceptKw("KEY")) clauseError(sqlerr::SyntaxErrorConstraint, msg);
      index.primary = index.unique = index.required = true;
    }
    for (std::string& c : parenNameList(sqlerr::SyntaxErrorConstraint, msg)) index.columns.push_back({c, false});
    addIndex(ddl, std::move(index));
    return;
  }
  if (acceptKw("FOREIGN")) {
    if (!acceptKw("KEY")) clauseError(sqlerr::SyntaxErrorConstraint, msg);
    ForeignKeyDef fk;
    fk.name = std::move(name);
    fk.columns = parenNameList(sqlerr::SyntaxErrorConstraint, msg);
    if (!acceptKw("REFERENCES")) clauseError(sqlerr::SyntaxErrorConstraint, msg);
    fk.referencedTable = ident(sqlerr::SyntaxErrorConstraint, msg);
    if (peekOp("(")) fk.referencedColumns = parenNameList(sqlerr::SyntaxErrorConstraint, msg);
    ddl.foreignKeys.push_back(std::move(fk));
    return;
  }
  clauseError(sqlerr::SyntaxErrorConstraint, msg);
}

// CREATE TABLE t (...) takes column definitions and table constraints in any mix and needs at
// least one column. Otherwise the form is CREATE [UNIQUE] INDEX i ON t (cols [ASC|DESC]) with an
// optional WITH list.
void Parser::parseCreate(Translation& out) {
  next();  // CREATE
  if (acceptKw("TABLE")) {
    const char* msg = "Syntax error in CREATE TABLE statement.";
    out.kind = StatementKind::CreateTable;
    out.ddl.table = ident(sqlerr::SyntaxErrorCreateTable, msg);
    if (!acceptOp("(")) clauseError(sqlerr::SyntaxErrorCreateTable, msg);
    do {
      if (acceptKw("CONSTRAINT")) {
        std::string name = ident(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
        parseTableConstraint(out.ddl, std::move(name));
      } else if (peekKw("PRIMARY") || peekKw("UNIQUE") || peekKw("FOREIGN")) {
        parseTableConstraint(out.ddl, std::string());
      } else {
        out.ddl.columns.push_back(parseColumnDef(out.ddl, sqlerr::SyntaxErrorCreateTable, msg));
      }
    } while (acceptOp(","));
    if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorCreateTable, msg);
    if (out.ddl.columns.empty()) fail(sqlerr::SyntaxErrorCreateTable, msg);
    return;
  }
  const char* msg = "Syntax error in CREATE INDEX statement.";
  IndexDef index;
  if (acceptKw("UNIQUE")) index.unique = true;
  // A CREATE with neither TABLE nor INDEX, such as CREATE VIEW, reports the CREATE TABLE error.
  if (!acceptKw("INDEX")) clauseError(sqlerr::SyntaxErrorCreateTable, "Syntax error in CREATE TABLE statement.");
  out.kind = StatementKind::CreateIndex;
  index.name = ident(sqlerr::SyntaxErrorCreateIndex, msg);
  if (!acceptKw("ON")) clauseError(sqlerr::SyntaxErrorCreateIndex, msg);
  out.ddl.table = ident(sqlerr::SyntaxErrorCreateIndex, msg);
  if (!acceptOp("(")) clauseError(sqlerr::SyntaxErrorCreateIndex, msg);
  do {
    IndexColumn c;
    c.name = ident(sqlerr::SyntaxErrorCreateIndex, msg);
    if (acceptKw("DESC")) c.descending = true;
    else acceptKw("ASC");
    index.columns.push_back(std::move(c));
  } while (acceptOp(","));
  if (!acceptOp(")")) clauseError(sqlerr::SyntaxErrorCreateIndex, msg);
  // WITH needs at least one option; PRIMARY, DISALLOW NULL and IGNORE NULL may follow one another
  // without separators, and PRIMARY implies unique and required.
  if (acceptKw("WITH")) {
    bool any = false;
    for (;;) {
      if (acceptKw("PRIMARY")) {
        index.primary = index.unique = index.required = true;
      } else if (peekKw("DISALLOW") && peekKw("NULL", 1)) {
        next();
        next();
        index.required = true;
      } else if (peekKw("IGNORE") && peekKw("NULL", 1)) {
        next();
        next();
        index.ignoreNulls = true;
      } else {
        break;
      }
      any = true;
    }
    if (!any) clauseError(sqlerr::SyntaxErrorCreateIndex, msg);
  }
  out.ddl.indexes.push_back(std::move(index));
}

// DROP TABLE t puts t in ddl.table; DROP INDEX i ON t puts i in ddl.name and t in ddl.table.
void Parser::parseDrop(Translation& out) {
  const char* msg = "Syntax error in DROP TABLE or DROP INDEX.";
  next();  // DROP
  if (acceptKw("TABLE")) {
    out.kind = StatementKind::DropTable;
    out.ddl.table = ident(sqlerr::SyntaxErrorDrop, msg);
    return;
  }
  if (!acceptKw("INDEX")) clauseError(sqlerr::SyntaxErrorDrop, msg);
  out.kind = StatementKind::DropIndex;
  out.ddl.name = ident(sqlerr::SyntaxErrorDrop, msg);
  if (!acceptKw("ON")) clauseError(sqlerr::SyntaxErrorDrop, msg);
  out.ddl.table = ident(sqlerr::SyntaxErrorDrop, msg);
}

// ALTER TABLE t, then ADD [CONSTRAINT n] with a table constraint, ADD [COLUMN] with a column
// definition, DROP CONSTRAINT n or DROP [COLUMN] c; the dropped name goes in ddl.name.
void Parser::parseAlter(Translation& out) {
  const char* msg = "Syntax error in ALTER TABLE statement.";
  next();  // ALTER
  if (!acceptKw("TABLE")) clauseError(sqlerr::SyntaxErrorAlterTable, msg);
  out.ddl.table = ident(sqlerr::SyntaxErrorAlterTable, msg);
  if (acceptKw("ADD")) {
    if (acceptKw("CONSTRAINT")) {
      out.kind = StatementKind::AddConstraint;
      std::string name = ident(sqlerr::SyntaxErrorConstraint, "Syntax error in CONSTRAINT clause.");
      parseTableConstraint(out.ddl, std::move(name));
      return;
    }
    if (peekKw("PRIMARY") || peekKw("UNIQUE") || peekKw("FOREIGN")) {
      out.kind = StatementKind::AddConstraint;
      parseTableConstraint(out.ddl, std::string());
      return;
    }
    acceptKw("COLUMN");
    out.kind = StatementKind::AddColumn;
    out.ddl.columns.push_back(parseColumnDef(out.ddl, sqlerr::SyntaxErrorAlterTable, msg));
    return;
  }
  if (acceptKw("DROP")) {
    if (acceptKw("CONSTRAINT")) {
      out.kind = StatementKind::DropConstraint;
      out.ddl.name = ident(sqlerr::SyntaxErrorAlterTable, msg);
      return;
    }
    acceptKw("COLUMN");
    out.kind = StatementKind::DropColumn;
    out.ddl.name = ident(sqlerr::SyntaxErrorAlterTable, msg);
    return;
  }
  clauseError(sqlerr::SyntaxErrorAlterTable, msg);
}

// ---------------------------------------------------------------------------
// Entry points

Statement Parser::statement(Translation& out) {
  Statement st;
  if (peekKw("PARAMETERS")) parseParameters(out);
  const Token& t = peek();
  // An unclosed string, date or bracket at the start reports itself rather than an
  // invalid-statement error.
  if (t.kind == Tk::Bad && t.bad != BadKind::Char) badToken(t);
  if (isKw(t, "SELECT") || isKw(t, "TABLE") || (isOp(t, "(") && peekKw("SELECT", 1))) {
    bool paren = acceptOp("(");
    st.select = parseSelect(true);
    if (paren && !acceptOp(")")) clauseError(sqlerr::SyntaxErrorSelect, kSelectMessage);
    const Core& first = st.select->cores.front();
    // A SELECT whose first core has INTO becomes SelectInto with that table as the target.
    if (!first.into.empty()) {
      out.kind = StatementKind::SelectInto;
      out.targetTable = first.into;
    } else {
      out.kind = StatementKind::Select;
    }
  } else if (isKw(t, "INSERT")) {
    parseInsert(out, st);
  } else if (isKw(t, "UPDATE")) {
    parseUpdate(out, st);
  } else if (isKw(t, "DELETE")) {
    parseDelete(out, st);
  } else if (isKw(t, "CREATE")) {
    parseCreate(out);
  } else if (isKw(t, "DROP")) {
    parseDrop(out);
  } else if (isKw(t, "ALTER")) {
    parseAlter(out);
  } else {
    fail(sqlerr::InvalidSql, "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.");
  }
  // The branch taken above has set out.kind, which the Statement copies.
  st.kind = out.kind;
  if (peekKw("WITH") && peekKw("OWNERACCESS", 1) && peekKw("OPTION", 2)) {
    next();
    next();
    next();
  }
  acceptOp(";");
  if (peek().kind != Tk::End) {
    fail(sqlerr::TrailingCharacters, "Characters found after end of SQL statement.");
  }
  // Parameters are copied; column names and aliases are moved out, as parsing is over.
  out.parameters = params_;
  out.columnNames = std::move(columnNames_);
  out.aliases = std::move(aliases_);
  return st;
}

// The whole text must be one expression: empty input and anything left after it are
// missing-operator errors, and an aggregate anywhere is refused, quoting the whole trimmed text.
ExprPtr Parser::expression(std::vector<std::string>& parameters) {
  exprStart_ = peek().pos;
  if (peek().kind == Tk::End) exprError(peek());
  sawAggregate_ = false;
  ExprPtr e = parseImp();
  if (peek().kind != Tk::End) exprError(peek());
  if (sawAggregate_)
    fail(sqlerr::AggregateInWhere, "Can't have aggregate function in WHERE clause (" + trimRight(src_) + ").");
  parameters = params_;
  return e;
}

}  // namespace

// Statement errors use query-expression wording and numbers.
Statement parseStatement(std::string_view jetSql, const NameSet& parameterNames, Translation& out) {
  Parser p(jetSql, parameterNames, false);
  return p.statement(out);
}

// lone switches errors to the standalone-expression numbers and wording; parameters receives the
// parameter names in first-use order.
ExprPtr parseExpression(std::string_view jetExpression, const NameSet& parameterNames,
                        std::vector<std::string>& parameters) {
  Parser p(jetExpression, parameterNames, true);
  return p.expression(parameters);
}

// Returns the type code of a DDL type word, or 0 if unknown; autoIncrement may be null and is set
// false for an unknown word.
int ddlTypeFromName(std::string_view typeName, bool* autoIncrement) {
  const TypeName* t = findDdlType(typeName);
  if (autoIncrement) *autoIncrement = t && t->counter;
  return t ? t->type : 0;
}

}  // namespace kh::store::jet
