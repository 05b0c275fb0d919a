// Jet's Like operator and the case folding it compares with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kh::store::jet {

// The code point at byte `i` of `s` and its length in bytes; a malformed byte
// reads as U+FFFD, one byte long (so it counts as one character).
std::size_t codePointAt(std::string_view s, std::size_t i, char32_t& cp);

// Unicode simple case folding of one code point and of a UTF-8 text (malformed
// bytes are kept as they are).
char32_t foldCase(char32_t c);
std::string foldCase(std::string_view utf8);

// A Like pattern compiled once and matched against many values: "*" any run of
// characters, "?" one character, "#" one digit, "[abc]" one of a list, "[!abc]"
// one not in it, "[a-z]" a range, "[*]" a literal wildcard character, "[]" the
// empty string; letter case is ignored. A "[" that is never closed makes a
// pattern that matches nothing.
class LikePattern {
 public:
  // False for a malformed pattern (a range written high to low); the pattern
  // then matches nothing.
  bool compile(std::string_view pattern);
  bool matches(std::string_view value) const;

  struct Elem {
    enum Kind { Star, One, Digit, Literal, Class } kind;
    explicit Elem(Kind k, char32_t c = 0) : kind(k), ch(c) {}
    char32_t ch = 0;  // Literal: folded character
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };

 private:
  enum class Shape { Nothing, Pieces, General };
  Shape shape_ = Shape::Nothing;
  std::vector<Elem> elems_;
  // Shape::Pieces (only literal characters and stars): the folded UTF-8 texts
  // between the stars; one piece when there is no star.
  std::vector<std::string> pieces_;
  bool asciiPieces_ = false;
  // The folded value, kept so that matching row after row reuses its storage
  // (a pattern serves one statement, which runs on one thread at a time).
  mutable std::string folded_;
};

// Jet's Like of one value against one pattern, ignoring letter case (Unicode
// simple case folding). False for a malformed pattern.
bool jetLike(std::string_view value, std::string_view pattern);
// Whether `pattern` is well formed for jetLike (Like fails on the others with
// "Invalid pattern string").
bool isValidLikePattern(std::string_view pattern);

}  // namespace kh::store::jet
