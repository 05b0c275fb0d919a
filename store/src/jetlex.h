// The tokens of Jet SQL: names, [bracketed names], 'strings' and "strings",
// #dates#, numbers and operators. A string, date or bracket left open, or a
// character Jet does not know, is a Bad token that the parser reports where
// it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kh::store::jet {

enum class Tk { End, Name, Bracket, String, Date, Number, Op, Bad };
enum class BadKind { None, String, Date, Bracket, Char };

struct Token {
  Tk kind = Tk::End;
  std::string text;  // Name: as written; Bracket, String, Date: the contents; Number, Op: as written
  std::size_t pos = 0, end = 0;
  BadKind bad = BadKind::None;
};


// The tokens of `s`, the last one End.
std::vector<Token> tokenize(std::string_view s);

}  // namespace kh::store::jet
