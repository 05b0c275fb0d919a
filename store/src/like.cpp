#include "like.h"

#include <unicode/uchar.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ansi.h"

namespace kh::store::jet {

std::size_t codePointAt(std::string_view s, std::size_t i, char32_t& cp) {
  const auto byte = static_cast<unsigned char>(s[i]);
  if (byte < 0x80) {
    cp = byte;
    return 1;
  }
  const std::size_t n = kh::decodeUtf8(s, i, cp);
  if (n != 0) return n;
  cp = 0xFFFD;
  return 1;
}

namespace {

char32_t upperCase(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }

char32_t asciiFold(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Code points below U+0800 (every one- and two-byte UTF-8 character: the Latin,
// Greek, Cyrillic, Hebrew and Arabic letters) fold through a table filled once.
constexpr char32_t kTableEnd = 0x800;

const std::array<char32_t, kTableEnd>& foldTable() {
  static const std::array<char32_t, kTableEnd> table = [] {
    std::array<char32_t, kTableEnd> t{};
    for (char32_t c = 0; c < kTableEnd; ++c)
      t[c] = c < 0x80 ? asciiFold(c) : static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    return t;
  }();
  return table;
}

// Appends the folded form of `s` from byte `i` on; a malformed byte becomes
// U+FFFD, as codePointAt reads it.
void appendFolded(std::string& out, std::string_view s, std::size_t i) {
  const auto& table = foldTable();
  while (i < s.size()) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      out.push_back(static_cast<char>(table[byte]));
      ++i;
      continue;
    }
    char32_t cp = 0;
    i += codePointAt(s, i, cp);
    kh::appendUtf8(out, cp < kTableEnd ? table[cp] : foldCase(cp));
  }
}

// Folds `s` into `out`, reusing its storage. ASCII runs fold byte by byte; the
// first other byte hands the rest to appendFolded.
void foldInto(std::string& out, std::string_view s) {
  out.resize(s.size());
  char* to = out.data();
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte >= 0x80) break;
    to[i] = static_cast<char>(byte + (static_cast<unsigned char>(byte - 'A') < 26u ? 32 : 0));
  }
  if (i < s.size()) {
    out.resize(i);
    appendFolded(out, s, i);
  }
}

}  // namespace

char32_t foldCase(char32_t c) {
  if (c < kTableEnd) return c < 0x80 ? asciiFold(c) : foldTable()[c];
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

std::string foldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    std::size_t n = kh::decodeUtf8(utf8, i, cp);
    if (n == 0) {
      out.push_back(utf8[i]);
      ++i;
      continue;
    }
    kh::appendUtf8(out, foldCase(cp));
    i += n;
  }
  return out;
}

namespace {

using LikeElem = LikePattern::Elem;

enum class Compiled { Ok, Unclosed, Invalid };

Compiled compileLike(std::string_view pattern, std::vector<LikeElem>& out) {
  std::u32string p;
  for (std::size_t i = 0; i < pattern.size();) {
    char32_t cp = 0;
    i += codePointAt(pattern, i, cp);
    p.push_back(cp);
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    char32_t c = p[i];
    if (c == '*') {
      if (out.empty() || out.back().kind != LikeElem::Star) out.emplace_back(LikeElem::Star);
    } else if (c == '?') {
      out.emplace_back(LikeElem::One);
    } else if (c == '#') {
      out.emplace_back(LikeElem::Digit);
    } else if (c == '[') {
      LikeElem e(LikeElem::Class);
      std::size_t j = i + 1;
      if (j < p.size() && p[j] == '!') {
        e.negate = true;
        ++j;
      }
      bool closed = false;
      bool any = false;
      while (j < p.size()) {
        char32_t x = p[j];
        if (x == ']') {
          closed = true;
          break;
        }
        any = true;
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          char32_t hi = p[j + 2];
          if (hi < x) return Compiled::Invalid;
          e.ranges.emplace_back(x, hi);
          j += 3;
        } else {
          e.ranges.emplace_back(x, x);
          ++j;
        }
      }
      if (!closed) return Compiled::Unclosed;
      i = j;
      if (!any) {
        // "[]" stands for the empty string; "[!]" for any one character.
        if (e.negate) out.emplace_back(LikeElem::One);
        continue;
      }
      // A list of one character ("[*]", "[?]") is that character, letter case
      // ignored: a literal.
      if (!e.negate && e.ranges.size() == 1 && e.ranges[0].first == e.ranges[0].second) {
        out.emplace_back(LikeElem::Literal, foldCase(e.ranges[0].first));
        continue;
      }
      out.push_back(std::move(e));
    } else {
      out.emplace_back(LikeElem::Literal, foldCase(c));
    }
  }
  return Compiled::Ok;
}

bool inRanges(const LikeElem& e, char32_t c) {
  const char32_t variants[3] = {c, foldCase(c), upperCase(c)};
  for (const auto& [lo, hi] : e.ranges) {
    if (lo == hi) {
      if (foldCase(lo) == variants[1]) return true;
      continue;
    }
    for (char32_t v : variants)
      if (v >= lo && v <= hi) return true;
  }
  return false;
}

bool elemMatches(const LikeElem& e, char32_t c, char32_t folded) {
  switch (e.kind) {
    case LikeElem::One: return true;
    case LikeElem::Digit: return c >= '0' && c <= '9';
    case LikeElem::Literal: return e.ch == folded;
    case LikeElem::Class: return inRanges(e, c) != e.negate;
    case LikeElem::Star: break;
  }
  return false;
}

// Every element but the star matches exactly one character, so the classic
// greedy match that backtracks only to the most recent star is complete. It
// runs once per row of a filtered scan, so it reads the value in place
// instead of decoding it into a buffer first.
bool matchLike(const std::vector<LikeElem>& pat, std::string_view value) {
  const std::size_t npos = static_cast<std::size_t>(-1);
  std::size_t p = 0, s = 0, starP = npos, starS = 0;
  while (s < value.size()) {
    if (p < pat.size() && pat[p].kind == LikeElem::Star) {
      starP = p++;
      starS = s;
      continue;
    }
    if (p < pat.size()) {
      char32_t c = 0;
      const std::size_t n = codePointAt(value, s, c);
      if (elemMatches(pat[p], c, foldCase(c))) {
        ++p;
        s += n;
        continue;
      }
    }
    if (starP != npos) {
      char32_t skipped = 0;
      starS += codePointAt(value, starS, skipped);
      p = starP + 1;
      s = starS;
      continue;
    }
    return false;
  }
  while (p < pat.size() && pat[p].kind == LikeElem::Star) ++p;
  return p == pat.size();
}

// Whether every byte of `s` is ASCII, eight at a time.
bool allAscii(std::string_view s) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    high |= word;
  }
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

// Text compared with pieces folded already. Plain: the text is folded too.
// Ascii: the text is read as it is, its letters A-Z lowered on the way; bytes
// past ASCII then never match (the pieces are ASCII).
struct Plain {
  static bool equal(const char* text, const std::string& piece) {
    return std::memcmp(text, piece.data(), piece.size()) == 0;
  }
  static std::size_t find(std::string_view text, const std::string& piece) { return text.find(piece); }
};

struct Ascii {
  static char lower(char c) { return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26u ? 32 : 0)); }
  static bool equal(const char* text, const std::string& piece) {
    for (std::size_t i = 0; i < piece.size(); ++i)
      if (lower(text[i]) != piece[i]) return false;
    return true;
  }
  static std::size_t find(std::string_view text, const std::string& piece) {
    if (piece.empty()) return 0;
    if (text.size() < piece.size()) return std::string_view::npos;
    const char first = piece[0];
    const char other = first >= 'a' && first <= 'z' ? static_cast<char>(first - 32) : first;
    for (std::size_t i = 0, end = text.size() - piece.size(); i <= end; ++i)
      if ((text[i] == first || text[i] == other) && equal(text.data() + i, piece)) return i;
    return std::string_view::npos;
  }
};

// A pattern of literal characters and stars: the first piece starts the text,
// the last ends it, and the ones between are found in order, each as early as
// it occurs (an earlier find never leaves less room for the rest). Texts are
// valid UTF-8 here or the pieces ASCII, so a byte match starts on a character.
template <class Text>
bool matchPieces(const std::vector<std::string>& pieces, std::string_view text) {
  const std::string& first = pieces.front();
  if (pieces.size() == 1) return text.size() == first.size() && Text::equal(text.data(), first);
  const std::string& last = pieces.back();
  if (text.size() < first.size() + last.size()) return false;
  if (!Text::equal(text.data(), first) || !Text::equal(text.data() + text.size() - last.size(), last)) return false;
  std::string_view middle = text.substr(first.size(), text.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t at = Text::find(middle, pieces[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + pieces[i].size());
  }
  return true;
}

}  // namespace

bool LikePattern::compile(std::string_view pattern) {
  elems_.clear();
  pieces_.clear();
  shape_ = Shape::Nothing;
  switch (compileLike(pattern, elems_)) {
    case Compiled::Invalid: return false;
    case Compiled::Unclosed: return true;
    case Compiled::Ok: break;
  }
  shape_ = Shape::Pieces;
  asciiPieces_ = true;
  pieces_.emplace_back();
  for (const LikeElem& e : elems_) {
    if (e.kind == LikeElem::Star) {
      pieces_.emplace_back();
    } else if (e.kind == LikeElem::Literal) {
      kh::appendUtf8(pieces_.back(), e.ch);
      asciiPieces_ = asciiPieces_ && e.ch < 0x80;
    } else {
      shape_ = Shape::General;
      pieces_.clear();
      break;
    }
  }
  return true;
}

bool LikePattern::matches(std::string_view value) const {
  switch (shape_) {
    case Shape::Nothing: return false;
    case Shape::General: return matchLike(elems_, value);
    case Shape::Pieces: break;
  }
  // ASCII pieces are first looked for in the value as it is. A match there is
  // a match of the folded value too; a miss is final unless the value holds
  // characters past ASCII, some of which fold into ASCII (the Kelvin sign).
  if (asciiPieces_) {
    if (matchPieces<Ascii>(pieces_, value)) return true;
    if (allAscii(value)) return false;
  }
  foldInto(folded_, value);
  return matchPieces<Plain>(pieces_, folded_);
}

bool jetLike(std::string_view value, std::string_view pattern) {
  LikePattern p;
  return p.compile(pattern) && p.matches(value);
}

bool isValidLikePattern(std::string_view pattern) { return LikePattern().compile(pattern); }

}  // namespace kh::store::jet
