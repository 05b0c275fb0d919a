/*
 * Shared helpers of the Jet SQL translator: ordering and matching names case-insensitively with
 * Unicode folding, quoting identifiers, throwing SqlError, ASCII keyword comparison, joining name
 * parts and trimming. The static_asserts keep the translator's own error numbers equal to the DAO
 * numbers it shares with the store.
 */
#include "jetast.h"

#include <utility>

#include "like.h"
#include "platform/ansi.h"
#include "store/dao.h"

namespace kh::store::jet {

static_assert(sqlerr::SyntaxErrorExpression == dao::err::SyntaxErrorExpression);
static_assert(sqlerr::InvalidSql == dao::err::InvalidSql);
static_assert(sqlerr::SyntaxErrorFrom == dao::err::SyntaxErrorFrom);
static_assert(sqlerr::TrailingCharacters == dao::err::TrailingCharacters);
static_assert(sqlerr::QueryNotUpdatable == dao::err::QueryNotUpdatable);
static_assert(sqlerr::CantDefineFieldTwice == dao::err::CantDefineFieldTwice);
static_assert(sqlerr::PrimaryKeyExists == dao::err::PrimaryKeyExists);
static_assert(sqlerr::OutOfMemory == dao::err::OutOfMemory);

// Compares folded code points one by one; a malformed byte maps above U+10FFFF so the order stays
// strict. A proper prefix sorts first: "ab" before "ABC".
bool NameLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = 0, y = 0;
    std::size_t n = kh::decodeUtf8(a, i, x), m = kh::decodeUtf8(b, j, y);
    // A malformed byte stands for itself, above every code point.
    std::uint32_t kx = n ? foldCase(x) : 0x110000u + static_cast<unsigned char>(a[i]);
    std::uint32_t ky = m ? foldCase(y) : 0x110000u + static_cast<unsigned char>(b[j]);
    if (kx != ky) return kx < ky;
    i += n ? n : 1;
    j += m ? m : 1;
  }
  return i == a.size() && j < b.size();
}

// Brackets unless the name holds ']'; then it uses double quotes with inner quotes doubled: x"]
// becomes "x""]".
std::string quoteIdentifier(std::string_view name) {
  if (name.find(']') == std::string_view::npos) return "[" + std::string(name) + "]";
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

[[noreturn]] void fail(unsigned number, std::string message) { throw SqlError{number, std::move(message)}; }

// Folds only ASCII A–Z; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Names are the same when neither sorts before the other.
bool sameName(std::string_view a, std::string_view b) { return !NameLess()(a, b) && !NameLess()(b, a); }

std::string joinParts(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
  return out;
}

// Only trailing space, tab, CR and LF are removed; leading blanks stay.
std::string trimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

extern const char* const kSelectMessage =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
    "punctuation is incorrect.";

}  // namespace kh::store::jet
