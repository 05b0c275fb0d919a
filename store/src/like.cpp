#include "like.h"

#include <unicode/uchar.h>

#include <cstddef>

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

}  // namespace

char32_t foldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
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

bool compileLike(std::string_view pattern, std::vector<LikeElem>& out) {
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
          if (hi < x) return false;
          e.ranges.emplace_back(x, hi);
          j += 3;
        } else {
          e.ranges.emplace_back(x, x);
          ++j;
        }
      }
      if (!closed) return false;
      i = j;
      if (!any) {
        // "[]" stands for the empty string; "[!]" for any one character.
        if (e.negate) out.emplace_back(LikeElem::One);
        continue;
      }
      out.push_back(std::move(e));
    } else {
      out.emplace_back(LikeElem::Literal, foldCase(c));
    }
  }
  return true;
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

}  // namespace

bool LikePattern::compile(std::string_view pattern) {
  elems_.clear();
  valid_ = compileLike(pattern, elems_);
  return valid_;
}

bool LikePattern::matches(std::string_view value) const { return valid_ && matchLike(elems_, value); }

bool jetLike(std::string_view value, std::string_view pattern) {
  LikePattern p;
  return p.compile(pattern) && p.matches(value);
}

bool isValidLikePattern(std::string_view pattern) { return LikePattern().compile(pattern); }

}  // namespace kh::store::jet
