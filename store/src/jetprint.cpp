/*
 * Turns the parsed Jet tree back into SQLite SQL text. The Printer walks statements, SELECT cores,
 * sources and expressions recursively. Each expression becomes a Printed string tagged with the
 * binding strength of its top operator, so a caller adds parentheses only where the operand binds
 * too loosely. Truth values go through prBool and other values through prValue, and pr picks
 * between the two. Scope objects stack the tables of nested SELECTs so that columnType can find a
 * column's DAO type. renameFrom_/renameTo_ and unqualify_ are set only while printing an UPDATE, a
 * DELETE or a union's ORDER BY, and are cleared afterwards.
 */
#include "jetprint.h"

#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "jetfunctions.h"

namespace kh::store::jet {

namespace {

// Text plus the strength of its loosest top-level operator, compared against what the enclosing
// operator needs.
struct Printed {
  std::string s;
  // SQLite's binding strength: 10 atom, 9 unary minus, 7 *, 6 + -, 4 < <= > >=,
  // 3 = <> IS IN LIKE BETWEEN, 2 NOT, 1 AND, 0 OR.
  int prec;
};

// Parenthesizes anything below an atom, for example "a OR b" (0) becomes "(a OR b)".
std::string atom(const Printed& p) { return p.prec >= 10 ? p.s : "(" + p.s + ")"; }
// For example, with 5 required, "a = b" (3) gets parentheses and "a + b" (6) does not.
std::string atLeast(const Printed& p, int prec) { return p.prec >= prec ? p.s : "(" + p.s + ")"; }

// Each Printer is built for one printStatement or printExpression call, and its mutable fields
// track the context of the current print.
class Printer {
 public:
  explicit Printer(const ColumnTypeLookup* columnTypes = nullptr) : columnTypes_(columnTypes) {}
  std::string statement(const Statement& st, Translation& out);
  std::string expression(const Expr& e, ExpressionUse use) {
    return use == ExpressionUse::Value ? value(e) : cond(e);
  }

 private:
  // Pieces of one printed SELECT core. listOffset is where the select list starts inside sql: 7
  // after "SELECT ", or 16 after "SELECT DISTINCT ".
  struct CoreText {
    std::string sql;
    std::size_t listOffset = 0;
    std::string list, from, where, orderBy;
  };
  std::string printSelect(const Select& s);
  CoreText printCore(const Core& c, bool forCount = false);
  std::string printSource(const Source& s);
  std::string printOrderTerm(const OrderItem& o, bool compound);
  // `cond` true means the caller wants a condition; false means a value, where truth values are
  // turned into numbers.
  Printed pr(const Expr& e, bool cond);
  Printed prBool(const Expr& e);
  Printed prValue(const Expr& e);
  std::string cond(const Expr& e) { return pr(e, true).s; }
  std::string value(const Expr& e) { return pr(e, false).s; }
  std::string column(const std::vector<std::string>& parts);
  static bool isBool(const Expr& e);
  static bool mayBeText(const Expr& e);
  static bool isColumn(const Expr& e) { return e.kind == EK::Column; }
  // A text-valued operand that carries no column collation of its own.
  static bool needsCollation(const Expr& e) { return !isColumn(e) && mayBeText(e); }
  std::string collated(const Printed& p) { return atom(p) + " COLLATE " + kTextCollation; }
  std::string asZeroOne(const Expr& e);
  // A number whose Jet type SQLite's own arithmetic keeps: a number literal,
  // or arithmetic, negation or a truth value made of such.
  static bool plainNumber(const Expr& e);
  // An operand of one of the store's functions, wrapped in kh_t(value, type)
  // where the tree knows a Jet type (a date or Boolean literal, a truth value)
  // that SQLite's value would not tell.
  std::string typedValue(const Expr& e);
  // Whether two literals compare at translation time; `order` is then
  // negative, zero or positive as a is below, equal to or above b.
  static bool literalOrder(const Expr& a, const Expr& b, int& order);

  // The Jet type of a column whose type SQLite's value would not tell.
  JetType columnType(const Expr& e) const;
  // The tables of the statement or SELECT being printed, innermost last.
  struct Scope {
    // Pushes on construction and pops on destruction, so nested cores see their own tables last.
    // Only a pointer is kept, so `tables` must outlive the Scope.
    Printer& p;
    Scope(Printer& printer, const std::vector<SourceTable>& tables) : p(printer) { p.scopes_.push_back(&tables); }
    ~Scope() { p.scopes_.pop_back(); }
  };

  // Null in printExpression, where columnType then always gives Unknown.
  const ColumnTypeLookup* columnTypes_;
  std::vector<const std::vector<SourceTable>*> scopes_;
  std::string renameFrom_, renameTo_;  // an UPDATE/DELETE alias written as its table
  bool unqualify_ = false;              // ORDER BY of a union: result column names
};

// ---------------------------------------------------------------------------
// Printing

bool Printer::isBool(const Expr& e) {
  // Kinds whose result is a truth value; a Binary counts only for the logical operators, not for
  // arithmetic.
  switch (e.kind) {
    case EK::Not:
    case EK::Compare:
    case EK::Like:
    case EK::Between:
    case EK::InList:
    case EK::InSelect:
    case EK::IsNull:
    case EK::Exists:
    case EK::Quantified: return true;
    case EK::Binary:
      return e.bin == BinOp::And || e.bin == BinOp::Or || e.bin == BinOp::Xor || e.bin == BinOp::Eqv ||
             e.bin == BinOp::Imp;
    default: return false;
  }
}

// Leans to true: columns, parameters, subqueries, Iif and Nz may carry text, and so may min, max,
// kh_first and kh_last over them. Their results decide whether a COLLATE is added.
bool Printer::mayBeText(const Expr& e) {
  switch (e.kind) {
    case EK::String:
    case EK::Column:
    case EK::Param:
    case EK::Subquery:
    case EK::Iif:
    case EK::Nz:
    case EK::Cat: return true;
    case EK::Func: {
      if (e.fn->returnsText) return true;
      std::string_view n = e.fn->sqlName;
      return n == "min" || n == "max" || n == "kh_first" || n == "kh_last";
    }
    // Jet's + on two text operands concatenates, so 'a' + 'b' may be text while 'a' + 1 is not.
    case EK::Binary: return e.bin == BinOp::Add && mayBeText(*e.args[0]) && mayBeText(*e.args[1]);
    default: return false;
  }
}

// Quotes each part and joins them with dots. Under unqualify_ only the last part is printed. A
// qualifier equal to renameFrom_ is printed as renameTo_, so with alias t for Orders, t.Id prints
// as the quoted Orders, then the quoted Id. An empty renameFrom_ never matches.
std::string Printer::column(const std::vector<std::string>& parts) {
  if (unqualify_) return quoteIdentifier(parts.back());
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    if (i == 0 && parts.size() > 1 && !renameFrom_.empty() && sameName(parts[0], renameFrom_))
      out += quoteIdentifier(renameTo_);
    else
      out += quoteIdentifier(parts[i]);
  }
  return out;
}

// A truth value used as a value is negated, so SQLite's 1 becomes Jet's -1; for example, "a = b"
// prints as "-(a = b)" with unary-minus strength 9.
Printed Printer::pr(const Expr& e, bool asCondition) {
  if (isBool(e)) {
    Printed p = prBool(e);
    if (asCondition) return p;
    return {"-(" + p.s + ")", 9};
  }
  return prValue(e);
}

// Bool literals and truth values count as numbers; any Binary other than + - * falls to isBool, so
// a division is not plain.
bool Printer::plainNumber(const Expr& e) {
  switch (e.kind) {
    case EK::Number:
    case EK::Bool: return true;
    case EK::Neg: return plainNumber(*e.args[0]);
    case EK::Binary:
      if (e.bin == BinOp::Add || e.bin == BinOp::Sub || e.bin == BinOp::Mul)
        return plainNumber(*e.args[0]) && plainNumber(*e.args[1]);
      return isBool(e);
    default: return isBool(e);
  }
}

// The type code passed is the numeric value of the JetType. A column is wrapped only when
// columnType resolves it, so untyped columns and literals print bare.
std::string Printer::typedValue(const Expr& e) {
  JetType t = JetType::Unknown;
  if (e.kind == EK::Date) t = JetType::Date;
  else if (e.kind == EK::Bool || isBool(e)) t = JetType::Boolean;
  else if (e.kind == EK::Column) t = columnType(e);
  if (t == JetType::Unknown) return value(e);
  return "kh_t(" + value(e) + ", " + std::to_string(static_cast<unsigned>(t)) + ")";
}

// Only numeric or date literals, optionally under one negation, and two string literals compare
// here; anything else returns false and is left to run time.
bool Printer::literalOrder(const Expr& a, const Expr& b, int& order) {
  auto number = [](const Expr& e, double& out) {
    const Expr* x = &e;
    bool negative = false;
    if (x->kind == EK::Neg) {
      negative = true;
      x = x->args[0].get();
    }
    if (x->kind != EK::Number && x->kind != EK::Date) return false;
    std::string t = x->text;
    // Drops the first and last character, then parses what lies between.
    if (!t.empty() && t.front() == '(') t = t.substr(1, t.size() - 2);  // a negative date
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    if (negative) out = -out;
    // The whole text must parse as a number; otherwise the pair is not compared here.
    return end && *end == '\0';
  };
  double x = 0, y = 0;
  if (number(a, x) && number(b, y)) {
    order = x < y ? -1 : x > y ? 1 : 0;
    return true;
  }
  if (a.kind == EK::String && b.kind == EK::String) {
    // The printed literals are quoted: their contents compare as Jet's text.
    auto contents = [](const std::string& q) {
      std::string out;
      for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        out += q[i];
        if (q[i] == '\'') ++i;
      }
      return out;
    };
    order = compareJetText(contents(a.text), contents(b.text));
    return true;
  }
  return false;
}

// Looks through scopes innermost first and returns Unknown for names of three or more parts or
// when there is no lookup. A qualified name binds to the table whose alias matches, or whose name
// matches when it has no alias, and stops there even when the lookup gives 0. An unqualified name
// takes the first table, innermost first, whose lookup is nonzero. Tables with empty names are
// skipped. DAO codes outside the switch give Unknown.
JetType Printer::columnType(const Expr& e) const {
  if (!columnTypes_ || e.parts.empty() || e.parts.size() > 2) return JetType::Unknown;
  int dao = 0;
  const std::string& column = e.parts.back();
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend() && !dao; ++scope) {
    for (const SourceTable& t : **scope) {
      if (t.name.empty()) continue;
      if (e.parts.size() == 2) {
        if (sameName(t.alias, e.parts[0]) || (t.alias.empty() && sameName(t.name, e.parts[0]))) {
          dao = (*columnTypes_)(t.name, column);
          if (!dao) return JetType::Unknown;
          break;
        }
      } else if ((dao = (*columnTypes_)(t.name, column)) != 0) {
        break;
      }
    }
  }
  switch (dao) {
    case 1: return JetType::Boolean;
    case 2: return JetType::Byte;
    case 3: return JetType::Integer;
    case 5: return JetType::Currency;
    case 6: return JetType::Single;
    case 8: return JetType::Date;
    default: return JetType::Unknown;
  }
}

// 1 or 0 for a truth value, as SQLite's own comparisons give.
std::string Printer::asZeroOne(const Expr& e) {
  // A truth value in parentheses is already 0 or 1. Any other value is tested against 0, so Xor of
  // columns x and y prints as "((x <> 0) <> (y <> 0))".
  if (isBool(e)) return "(" + prBool(e).s + ")";
  return "(" + atLeast(prValue(e), 5) + " <> 0)";
}

// Kinds this switch does not print fall through to prValue.
Printed Printer::prBool(const Expr& e) {
  static const char* const cmpText[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
  switch (e.kind) {
    // The operand is parenthesized below NOT's strength 2, for example "NOT (a AND b)".
    case EK::Not: return {"NOT " + atLeast(pr(*e.args[0], true), 2), 2};
    case EK::Binary:
      switch (e.bin) {
        // Only OR (0) operands need parentheses under AND; OR's own operands need none, since 0 is
        // the lowest strength.
        case BinOp::And: return {atLeast(pr(*e.args[0], true), 1) + " AND " + atLeast(pr(*e.args[1], true), 1), 1};
        case BinOp::Or: return {pr(*e.args[0], true).s + " OR " + pr(*e.args[1], true).s, 0};
        // Xor and Eqv compare 0/1 forms; the outer parentheses make each an atom.
        case BinOp::Xor: return {"(" + asZeroOne(*e.args[0]) + " <> " + asZeroOne(*e.args[1]) + ")", 10};
        case BinOp::Eqv: return {"(" + asZeroOne(*e.args[0]) + " = " + asZeroOne(*e.args[1]) + ")", 10};
        // a Imp b is printed as "NOT a OR b".
        case BinOp::Imp: return {"NOT " + atLeast(pr(*e.args[0], true), 2) + " OR " + pr(*e.args[1], true).s, 0};
        default: break;
      }
      break;
    // Operands need at least 5, so nested comparisons and logical operands get parentheses. When
    // both sides are non-column text, COLLATE goes on the right operand, which sets the collation
    // of the whole comparison in SQLite.
    case EK::Compare: {
      const Expr& a = *e.args[0];
      const Expr& b = *e.args[1];
      std::string l = atLeast(pr(a, false), 5);
      Printed rp = pr(b, false);
      std::string r = needsCollation(a) && needsCollation(b) ? collated(rp) : atLeast(rp, 5);
      int prec = e.cmp == CmpOp::Eq || e.cmp == CmpOp::Ne ? 3 : 4;
      // cmpText is indexed by the CmpOp value, so its entries follow the enum's order.
      return {l + cmpText[static_cast<int>(e.cmp)] + r, prec};
    }
    case EK::Like:
      return {atLeast(pr(*e.args[0], false), 5) + (e.negate ? " NOT LIKE " : " LIKE ") +
                  atLeast(pr(*e.args[1], false), 5),
              3};
    case EK::Between: {
      const Expr& x = *e.args[0];
      Printed xp = pr(x, false);
      std::string l = needsCollation(x) ? collated(xp) : atLeast(xp, 5);
      // Jet takes the ends in either order: literal ends are put in order here,
      // others at run time by kh_lo and kh_hi.
      const Expr& a = *e.args[1];
      const Expr& b = *e.args[2];
      std::string lo, hi;
      int order = 0;
      // With literal ends the smaller one goes first: "x BETWEEN 10 AND 1" gives order 1 and
      // prints "BETWEEN 1 AND 10".
      if (literalOrder(a, b, order)) {
        lo = atLeast(pr(order > 0 ? b : a, false), 5);
        hi = atLeast(pr(order > 0 ? a : b, false), 5);
      } else {
        // Typed ends let kh_lo and kh_hi order dates and Booleans by Jet type at run time.
        std::string va = typedValue(a), vb = typedValue(b);
        lo = "kh_lo(" + va + ", " + vb + ")";
        hi = "kh_hi(" + va + ", " + vb + ")";
      }
      return {l + (e.negate ? " NOT BETWEEN " : " BETWEEN ") + lo + " AND " + hi, 3};
    }
    // args[0] is the tested value and the rest are the list; list items are printed as plain
    // values without COLLATE.
    case EK::InList: {
      const Expr& x = *e.args[0];
      Printed xp = pr(x, false);
      std::string s = (needsCollation(x) ? collated(xp) : atLeast(xp, 5)) + (e.negate ? " NOT IN (" : " IN (");
      for (std::size_t i = 1; i < e.args.size(); ++i) s += (i > 1 ? ", " : "") + value(*e.args[i]);
      return {s + ")", 3};
    }
    case EK::InSelect: {
      const Expr& x = *e.args[0];
      Printed xp = pr(x, false);
      std::string l = needsCollation(x) ? collated(xp) : atLeast(xp, 5);
      return {l + (e.negate ? " NOT IN (" : " IN (") + printSelect(*e.sub) + ")", 3};
    }
    case EK::IsNull:
      return {atLeast(pr(*e.args[0], false), 5) + (e.negate ? " IS NOT NULL" : " IS NULL"), 3};
    // The parenthesized form needs no outer parentheses, so its strength is 10.
    case EK::Exists: return {"EXISTS (" + printSelect(*e.sub) + ")", 10};
    // Rewritten as EXISTS over the subquery, aliased kh_q and read through its column kh_v. With
    // negate set, it asks that no row fails: coalesce(NOT test, 1) is 1 when the test is false or
    // NULL. So x > ALL over (1, NULL) finds the NULL row and gives false.
    case EK::Quantified: {
      std::string x = atLeast(pr(*e.args[0], false), 5);
      std::string test = x + cmpText[static_cast<int>(e.cmp)] + "[kh_q].[kh_v]";
      std::string from = "SELECT 1 FROM (" + printSelect(*e.sub) + ") AS [kh_q] WHERE ";
      if (e.negate) return {"NOT EXISTS (" + from + "coalesce(NOT (" + test + "), 1))", 2};
      return {"EXISTS (" + from + test + ")", 10};
    }
    default: break;
  }
  return prValue(e);
}

Printed Printer::prValue(const Expr& e) {
  // Every argument is typed, so the kh_ function sees Jet types that SQLite values lose.
  auto call = [&](const char* name) {
    std::string s = std::string(name) + "(";
    for (std::size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + typedValue(*e.args[i]);
    return Printed{s + ")", 10};
  };
  switch (e.kind) {
    case EK::Number:
    case EK::String:
    case EK::Date: return {e.text, 10};
    // Boolean literal text that starts with '-' binds like a unary minus.
    case EK::Bool: return {e.text, e.text[0] == '-' ? 9 : 10};
    case EK::Null: return {"NULL", 10};
    case EK::Column: return {column(e.parts), 10};
    case EK::Param: return {"?" + std::to_string(e.param), 10};
    case EK::Star: return {"*", 10};
    // The operand is parenthesized when it binds below unary minus or starts with '-', since "--"
    // would begin an SQL comment.
    case EK::Neg: {
      Printed c = pr(*e.args[0], false);
      std::string s = c.prec < 9 || c.s[0] == '-' ? "(" + c.s + ")" : c.s;
      return {"-" + s, 9};
    }
    case EK::Binary: {
      const Expr& a = *e.args[0];
      const Expr& b = *e.args[1];
      switch (e.bin) {
        case BinOp::Add:
          // Native + and - are used only when both sides are plain numbers; text, dates and
          // columns go through kh_add or kh_sub. A right operand of strength 6 gets parentheses,
          // so a - (b + c) keeps them.
          if (!plainNumber(a) || !plainNumber(b)) return call("kh_add");
          return {atLeast(pr(a, false), 6) + " + " + atLeast(pr(b, false), 7), 6};
        case BinOp::Sub:
          if (!plainNumber(a) || !plainNumber(b)) return call("kh_sub");
          return {atLeast(pr(a, false), 6) + " - " + atLeast(pr(b, false), 7), 6};
        // * is always native. A right operand below 8 gets parentheses, so a * (b * c) keeps its
        // grouping.
        case BinOp::Mul: return {atLeast(pr(a, false), 7) + " * " + atLeast(pr(b, false), 8), 7};
        case BinOp::Div: return call("kh_div");
        case BinOp::IntDiv: return call("kh_idiv");
        case BinOp::Mod: return call("kh_mod");
        case BinOp::Pow: return call("kh_pow");
        default: break;
      }
      break;
    }
    case EK::Func:
      // SQLite's own aggregates take the values as they are.
      if (std::string_view(e.fn->sqlName).substr(0, 3) != "kh_") {
        std::string s = std::string(e.fn->sqlName) + "(";
        for (std::size_t i = 0; i < e.args.size(); ++i) s += (i ? ", " : "") + value(*e.args[i]);
        return {s + ")", 10};
      }
      return call(e.fn->sqlName);
    case EK::Cat: return call("kh_cat");
    // The condition is printed as a condition and both branches are typed.
    case EK::Iif:
      return {"CASE WHEN " + cond(*e.args[0]) + " THEN " + typedValue(*e.args[1]) + " ELSE " + typedValue(*e.args[2]) +
                  " END",
              10};
    // Arguments come in condition/value pairs; an odd last argument is skipped by the loop bound.
    // With no ELSE, no match gives NULL.
    case EK::Switch: {
      std::string s = "CASE";
      for (std::size_t i = 0; i + 1 < e.args.size(); i += 2)
        s += " WHEN " + cond(*e.args[i]) + " THEN " + typedValue(*e.args[i + 1]);
      return {s + " END", 10};
    }
    // Without a second argument, NULL becomes the empty string.
    case EK::Nz:
      return {"ifnull(" + typedValue(*e.args[0]) + ", " +
                  (e.args.size() > 1 ? typedValue(*e.args[1]) : std::string("''")) + ")",
              10};
    case EK::Subquery: return {"(" + printSelect(*e.sub) + ")", 10};
    default: break;
  }
  return prBool(e);
}

std::string Printer::printSource(const Source& s) {
  switch (s.kind) {
    case Source::Table: return quoteIdentifier(s.name) + (s.alias.empty() ? "" : " AS " + quoteIdentifier(s.alias));
    case Source::Sub:
      return "(" + printSelect(*s.sub) + ")" + (s.alias.empty() ? "" : " AS " + quoteIdentifier(s.alias));
    // Kind 0 prints INNER JOIN, 2 is swapped to LEFT JOIN, and any other kind prints LEFT JOIN. A
    // RIGHT JOIN B ON c becomes B LEFT JOIN A ON c, and a join on the right is parenthesized to
    // keep its nesting.
    case Source::Join: {
      // SQLite has no RIGHT JOIN: a RIGHT JOIN b is b LEFT JOIN a.
      const Source& l = s.join == 2 ? *s.right : *s.left;
      const Source& r = s.join == 2 ? *s.left : *s.right;
      std::string right = printSource(r);
      if (r.kind == Source::Join) right = "(" + right + ")";
      return printSource(l) + (s.join == 0 ? " INNER JOIN " : " LEFT JOIN ") + right + " ON " + cond(*s.on);
    }
  }
  return {};
}

// For a union, unqualify_ is set only while this term prints, so its columns name result columns;
// text that is not a column gets COLLATE.
std::string Printer::printOrderTerm(const OrderItem& o, bool compound) {
  std::string s;
  if (compound) {
    unqualify_ = true;
    Printed p = pr(*o.expr, false);
    unqualify_ = false;
    s = needsCollation(*o.expr) ? collated(p) : p.s;
  } else {
    Printed p = pr(*o.expr, false);
    s = needsCollation(*o.expr) ? collated(p) : p.s;
  }
  return o.desc ? s + " DESC" : s;
}

// forCount stops before ORDER BY and LIMIT, giving the row source that TOP PERCENT counts.
Printer::CoreText Printer::printCore(const Core& c, bool forCount) {
  Scope scope(*this, c.tables);
  CoreText t;
  std::string s = "SELECT ";
  if (c.distinct) s += "DISTINCT ";
  t.listOffset = s.size();

  // Jet names: a field twice in the list is called table.field; an expression
  // without a name is ExprNNNN.
  std::map<std::string, int, NameLess> columnNames;
  // Counts unaliased column items by field name, with NameLess deciding which names are the same.
  for (const SelectItem& it : c.items)
    if (!it.star && it.alias.empty() && it.expr->kind == EK::Column) ++columnNames[it.expr->parts.back()];
  // Unnamed expressions are called Expr1000, Expr1001 and so on, in list order.
  int exprNumber = 1000;
  std::string list;
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const SelectItem& it = c.items[i];
    if (i) list += ", ";
    if (it.star) {
      list += it.starTable.empty() ? "*" : quoteIdentifier(it.starTable) + ".*";
      continue;
    }
    list += value(*it.expr);
    std::string alias = it.alias;
    if (alias.empty()) {
      if (it.expr->kind != EK::Column) {
        alias = "Expr" + std::to_string(exprNumber++);
      } else if (it.expr->parts.size() > 1) {
        if (columnNames[it.expr->parts.back()] > 1) alias = joinParts(it.expr->parts);
        else if (c.nestedFrom) alias = it.expr->parts.back();
      }
    }
    if (!alias.empty()) list += " AS " + quoteIdentifier(alias);
  }
  s += list;
  t.list = list;
  if (!c.from.empty()) {
    std::string from;
    for (std::size_t i = 0; i < c.from.size(); ++i) from += (i ? ", " : "") + printSource(*c.from[i]);
    s += " FROM " + from;
    t.from = from;
  }
  if (c.where) {
    t.where = cond(*c.where);
    s += " WHERE " + t.where;
  }
  std::vector<std::string> groups;
  for (const ExprPtr& g : c.groupBy) {
    Printed p = pr(*g, false);
    groups.push_back(needsCollation(*g) ? collated(p) : p.s);
  }
  // DISTINCTROW over a join that shows fields of only some of its tables keeps
  // one row per combination of rows of those tables.
  if (c.distinctRow && groups.empty() && !c.aggregate && c.tables.size() > 1) {
    bool everything = false;
    std::vector<std::string> used;
    auto use = [&](const std::string& q) {
      for (const std::string& u : used)
        if (sameName(u, q)) return;
      used.push_back(q);
    };
    std::vector<const Expr*> stack;
    for (const SelectItem& it : c.items) {
      if (it.star) {
        if (it.starTable.empty()) everything = true;
        else use(it.starTable);
        continue;
      }
      stack.push_back(it.expr.get());
    }
    while (!stack.empty()) {
      const Expr* e = stack.back();
      stack.pop_back();
      if (e->kind == EK::Column) {
        if (e->parts.size() < 2) fail(sqlerr::SyntaxErrorSelect, kSelectMessage);
        use(e->parts[0]);
      }
      for (const ExprPtr& a : e->args) stack.push_back(a.get());
    }
    // With a bare * or with every table used, no grouping is added. Otherwise the rows group by
    // the rowid of each used table, for example only a's rowid for DISTINCTROW a.x over a join of
    // a and b.
    if (!everything && used.size() < c.tables.size()) {
      for (const std::string& q : used) {
        bool isTable = false;
        for (const SourceTable& st : c.tables)
          if (!st.name.empty() && (sameName(st.alias, q) || (st.alias.empty() && sameName(st.name, q)))) isTable = true;
        // A qualifier that names no table of this core fails as a SELECT syntax error.
        if (!isTable) fail(sqlerr::SyntaxErrorSelect, kSelectMessage);
        groups.push_back(quoteIdentifier(q) + ".rowid");
      }
    }
  }
  if (!groups.empty()) {
    s += " GROUP BY ";
    for (std::size_t i = 0; i < groups.size(); ++i) s += (i ? ", " : "") + groups[i];
  }
  if (c.having) s += " HAVING " + cond(*c.having);
  if (forCount) {
    t.sql = std::move(s);
    return t;
  }
  if (!c.orderBy.empty()) {
    for (std::size_t i = 0; i < c.orderBy.size(); ++i) t.orderBy += (i ? ", " : "") + printOrderTerm(c.orderBy[i], false);
    s += " ORDER BY " + t.orderBy;
  }
  // The limit is the rounded-up share of the counted rows: with an integer N of 10 and 25 rows,
  // (250 + 99) / 100 = 3.
  if (c.top) {
    if (c.topPercent)
      s += " LIMIT (SELECT (count(*) * " + c.topN + " + 99) / 100 FROM (" + printCore(c, true).sql + "))";
    else
      s += " LIMIT " + c.topN;
  }
  t.sql = std::move(s);
  return t;
}

// A single core prints bare. Each core with TOP is wrapped in SELECT * FROM (...) so that its
// ORDER BY and LIMIT stay with that core, and the union's ORDER BY follows the last core.
std::string Printer::printSelect(const Select& sel) {
  if (sel.cores.size() == 1) return printCore(sel.cores[0]).sql;
  std::string s;
  for (std::size_t i = 0; i < sel.cores.size(); ++i) {
    // unionAll holds one flag per joint, between core i-1 and core i.
    if (i) s += sel.unionAll[i - 1] ? " UNION ALL " : " UNION ";
    std::string core = printCore(sel.cores[i]).sql;
    if (sel.cores[i].top) core = "SELECT * FROM (" + core + ")";
    s += core;
  }
  if (!sel.orderBy.empty()) {
    s += " ORDER BY ";
    for (std::size_t i = 0; i < sel.orderBy.size(); ++i) s += (i ? ", " : "") + printOrderTerm(sel.orderBy[i], true);
  }
  return s;
}

// ---------------------------------------------------------------------------
// Statements

std::string Printer::statement(const Statement& st, Translation& out) {
  // DDL prints nothing here.
  switch (st.kind) {
    case StatementKind::Select:
    case StatementKind::SelectInto: {
      const Select& sel = *st.select;
      // Only a plain single-core SELECT reports its pieces in out.select. singleTable requires one
      // plain table and no DISTINCT, TOP, grouping or aggregate.
      if (sel.cores.size() == 1 && st.kind == StatementKind::Select) {
        const Core& first = sel.cores.front();
        CoreText ct = printCore(first);
        SelectInfo info;
        info.tables = first.tables;
        info.singleTable = !first.distinct && !first.top && first.groupBy.empty() && !first.having &&
                           !first.aggregate && first.from.size() == 1 && first.from[0]->kind == Source::Table;
        // The offset points into the returned text, which is ct.sql.
        info.selectListOffset = ct.listOffset;
        info.selectList = ct.list;
        info.from = ct.from;
        info.where = ct.where;
        info.orderBy = ct.orderBy;
        out.select = std::move(info);
        return std::move(ct.sql);
      }
      return printSelect(sel);
    }
    case StatementKind::Insert: {
      std::string sql = "INSERT INTO " + quoteIdentifier(st.table);
      if (!st.columns.empty()) {
        sql += " (";
        for (std::size_t i = 0; i < st.columns.size(); ++i) sql += (i ? ", " : "") + quoteIdentifier(st.columns[i]);
        sql += ")";
      }
      if (st.select) return sql + " " + printSelect(*st.select);
      sql += " VALUES (";
      for (std::size_t i = 0; i < st.values.size(); ++i) sql += (i ? ", " : "") + value(*st.values[i]);
      return sql + ")";
    }
    case StatementKind::Update: {
      // UPDATE is printed without an alias, so qualifiers that use the alias are written as the
      // table name. renameFrom_ is cleared before returning so later text is unaffected.
      const std::vector<SourceTable> tables{{st.table, st.alias}};
      Scope scope(*this, tables);
      renameFrom_ = st.alias;
      renameTo_ = st.table;
      std::string sql = "UPDATE " + quoteIdentifier(st.table) + " SET ";
      for (std::size_t i = 0; i < st.sets.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(st.sets[i].column) + " = " + value(*st.sets[i].value);
      if (st.where) sql += " WHERE " + cond(*st.where);
      renameFrom_.clear();
      return sql;
    }
    case StatementKind::Delete: {
      const Core& core = st.from;
      Scope scope(*this, core.tables);
      // No delete target means one table; its alias is rewritten to the table name as for UPDATE.
      if (st.deleteTarget.empty()) {
        // One table, its alias written as the table.
        const Source& s = *core.from[0];
        renameFrom_ = s.alias;
        renameTo_ = s.name;
        std::string sql = "DELETE FROM " + quoteIdentifier(s.name);
        if (st.where) sql += " WHERE " + cond(*st.where);
        renameFrom_.clear();
        return sql;
      }
      // Several tables: the rows of the named one that the join selects.
      std::string from;
      for (std::size_t i = 0; i < core.from.size(); ++i) from += (i ? ", " : "") + printSource(*core.from[i]);
      return "DELETE FROM " + quoteIdentifier(out.targetTable) + " WHERE rowid IN (SELECT " +
             quoteIdentifier(st.deleteTarget) + ".rowid FROM " + from +
             (st.where ? " WHERE " + cond(*st.where) : std::string()) + ")";
    }
    default: return {};  // DDL: described by the translation's DdlInfo
  }
}

}  // namespace

// A fresh Printer per call, so no scope, rename or unqualify state carries over between
// statements.
std::string printStatement(const Statement& statement, Translation& out, const ColumnTypeLookup* columnTypes) {
  Printer p(columnTypes);
  return p.statement(statement, out);
}

// No column types are known here, so columns are never wrapped in kh_t.
std::string printExpression(const Expr& expression, ExpressionUse use) {
  Printer p;
  return p.expression(expression, use);
}

}  // namespace kh::store::jet
