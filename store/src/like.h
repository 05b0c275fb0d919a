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
// empty string; letter case is ignored.
class LikePattern {
 public:
  // False for a malformed pattern; the pattern then matches nothing.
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
  std::vector<Elem> elems_;
  bool valid_ = false;
};

// Jet's Like of one value against one pattern, ignoring letter case (Unicode
// simple case folding). False for a malformed pattern (an unclosed "[").
bool jetLike(std::string_view value, std::string_view pattern);
// Whether `pattern` is well formed for jetLike.
bool isValidLikePattern(std::string_view pattern);

}  // namespace kh::store::jet
