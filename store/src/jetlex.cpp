/*
 * Splits Jet SQL text into tokens in one left-to-right pass, recording each token's start and end
 * offsets. Malformed brackets, strings and dates and unknown characters become Bad tokens with a
 * reason instead of stopping the scan. The returned list always ends with a token placed at the
 * end of the input. Only the previous token's kind is consulted, to tell a leading decimal point
 * from the member dot.
 */
#include "jetlex.h"

#include <utility>

namespace kh::store::jet {

namespace {

bool identStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Any byte of 0x80 or above counts, so multi-byte UTF-8 letters stay inside a name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}
bool identChar(char c) { return identStart(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  for (;;) {
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == '\f' || s[i] == '\v'))
      ++i;
    Token t;
    t.pos = i;
    // The last token keeps its default kind, with pos and end both at the input's length.
    if (i >= n) {
      t.end = n;
      out.push_back(std::move(t));
      return out;
    }
    char c = s[i];
    // After a name, a bracketed name or ')' a '.' is the member separator, so "[T].5" gives a
    // bracket, '.' and 5, while ".5" alone is a number.
    bool afterName = !out.empty() && (out.back().kind == Tk::Name || out.back().kind == Tk::Bracket ||
                                      (out.back().kind == Tk::Op && out.back().text == ")"));
    if (identStart(c)) {
      std::size_t j = i;
      while (j < n && identChar(s[j])) ++j;
      // One '$' may close a name, as in "Left$".
      if (j < n && s[j] == '$') ++j;
      t.kind = Tk::Name;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if (c == '[') {
      std::size_t e = s.find(']', i + 1);
      // An empty, unclosed or nested bracket is Bad; its text runs through the closing ']' or to
      // the end of the input.
      if (e == std::string_view::npos || e == i + 1 || s.substr(i + 1, e - i - 1).find('[') != std::string_view::npos) {
        t.kind = Tk::Bad;
        t.bad = BadKind::Bracket;
        std::size_t stop = e == std::string_view::npos ? n : e + 1;
        t.text = std::string(s.substr(i, stop - i));
        i = stop;
      } else {
        t.kind = Tk::Bracket;
        t.text = std::string(s.substr(i + 1, e - i - 1));
        i = e + 1;
      }
    } else if (c == '"' || c == '\'') {
      std::size_t j = i + 1;
      std::string v;
      bool closed = false;
      while (j < n) {
        if (s[j] == c) {
          // A doubled quote stands for one: 'it''s' gives it's; an unclosed string is Bad with the
          // text read so far.
          if (j + 1 < n && s[j + 1] == c) {
            v.push_back(c);
            j += 2;
            continue;
          }
          closed = true;
          ++j;
          break;
        }
        v.push_back(s[j++]);
      }
      if (!closed) {
        t.kind = Tk::Bad;
        t.bad = BadKind::String;
      } else {
        t.kind = Tk::String;
      }
      t.text = std::move(v);
      i = j;
    } else if (c == '#') {
      // The text between the '#' marks is kept unparsed.
      std::size_t e = s.find('#', i + 1);
      if (e == std::string_view::npos) {
        t.kind = Tk::Bad;
        t.bad = BadKind::Date;
        t.text = std::string(s.substr(i));
        i = n;
      } else {
        t.kind = Tk::Date;
        t.text = std::string(s.substr(i + 1, e - i - 1));
        i = e + 1;
      }
    } else if (digit(c) || (c == '.' && !afterName && i + 1 < n && digit(s[i + 1]))) {
      std::size_t j = i;
      while (j < n && digit(s[j])) ++j;
      if (j < n && s[j] == '.') {
        ++j;
        while (j < n && digit(s[j])) ++j;
      }
      // An exponent is taken only with digits after it: "1e" is the number 1 followed by the name
      // e.
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && digit(s[k])) {
          while (k < n && digit(s[k])) ++k;
          j = k;
        }
      }
      t.kind = Tk::Number;
      t.text = std::string(s.substr(i, j - i));
      i = j;
    } else if ((c == '<' || c == '>') && i + 1 < n && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) {
      t.kind = Tk::Op;
      t.text = std::string(s.substr(i, 2));
      i += 2;
    } else if (std::string_view("=<>(),;.!*+-/\\^&").find(c) != std::string_view::npos) {
      t.kind = Tk::Op;
      t.text = std::string(1, c);
      ++i;
    } else {
      t.kind = Tk::Bad;
      t.bad = BadKind::Char;
      t.text = std::string(1, c);
      ++i;
    }
    t.end = i;
    out.push_back(std::move(t));
  }
}

}  // namespace kh::store::jet
