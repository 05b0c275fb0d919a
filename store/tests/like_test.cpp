// Jet's Like: wildcards, letter case as Jet folds it, brackets, and the quick
// path for patterns of plain text and stars agreeing with the general one.
#include <gtest/gtest.h>

#include <string>

#include "../src/like.h"

namespace kh::store::jet {
namespace {

struct LikeCase {
  const char* value;
  const char* pattern;
  bool match;
};

TEST(JetLike, MatchesJetWildcards) {
  const LikeCase cases[] = {
      {"abc", "a*", true},          {"abc", "A?C", true},          {"abc", "a?", false},
      {"a1c", "a#c", true},         {"abc", "a#c", false},         {"b", "[!a-c]", false},
      {"d", "[!a-c]", true},        {"B", "[a-c]", true},          {"x", "[abc]", false},
      {"*", "[*]", true},           {"a", "[*]", false},           {"?", "[?]", true},
      {"#", "[#]", true},           {"5", "[#]", false},           {"a-b", "a[-]b", true},
      {"ÄPFEL", "äpfel", true},     {"Ærø", "æRØ", true},          {"œuvre", "ŒUVRE", true},
      {"Straße", "straße", true},   {"ÿ", "Ÿ", true},              {"Größe", "gr?sse", false},
      {"abc", "[]abc", true},       {"", "*", true},               {"", "?", false},
      {"abcabc", "*b*c", true},     {"abcabd", "*b*c", false},     {"aXb", "a[xyz]b", true},
      {"My bank", "*BANK*", true},  {"a]", "a]", true},            {"x", "", false},
      {"Notes\nline", "*line", true},
      // Multi-byte characters after a star, and malformed bytes (each one
      // character).
      {"xéyé", "*é", true},         {"éé", "?", false},            {"a\xff" "b", "a?b", true},
      {"\xe2\x82", "??", true},     {"\xe2\x82", "?", false},
  };
  for (const LikeCase& c : cases) EXPECT_EQ(jetLike(c.value, c.pattern), c.match) << c.value << " Like " << c.pattern;
  EXPECT_FALSE(isValidLikePattern("[z-a]"));
  EXPECT_TRUE(isValidLikePattern("a*[!0-9]#?"));
  // Many stars over a long text stay quick (no exponential backtracking).
  std::string value(20000, 'a');
  EXPECT_FALSE(jetLike(value, "*a*a*a*a*a*a*a*a*b"));
}

// Plain text between stars: prefix, suffix, exact and several pieces, with
// letters whose folding leaves ASCII (the Kelvin sign folds to "k", the long s
// to "s", a final sigma to sigma) and simple folding's limits ("ß" is not "ss").
TEST(JetLike, PlainTextPatternsFoldAsJet) {
  const LikeCase cases[] = {
      {"Bank of Nowhere", "bank*", true},     {"My Bank", "bank*", false},
      {"My Bank", "*BANK", true},             {"Banker", "*bank", false},
      {"BANK", "bank", true},                 {"banks", "bank", false},
      {"ab", "ab*b", false},                  {"abb", "ab*b", true},
      {"a-x-b-y-c", "a*b*c", true},           {"a-x-c-y-b", "a*b*c", false},
      {"xyz", "**", true},                    {"", "", true},
      {"\u212Aey", "*key*", true},            {"Pa\u017F\u017Fword", "*PASS*", true},
      {"ΟΔΥΣΣΕΥΣ", "*ευς", true},             {"λόγος", "*ΟΣ", true},
      {"Straße", "*SSE", false},              {"İstanbul", "istanbul", false},
      {"x\xff" "bank", "*bank*", true},       {"x\xff" "y", "x\xef\xbf\xbdy", true},
      {"Größe", "*RÖSS*", false},             {"GRÖSSE", "*össe", true},
  };
  for (const LikeCase& c : cases) EXPECT_EQ(jetLike(c.value, c.pattern), c.match) << c.value << " Like " << c.pattern;
}

// The same pattern with each letter written as a list ("b" as "[bb]") goes the
// general way; both ways answer alike.
TEST(JetLike, PlainTextAndGeneralPathsAgree) {
  const char* const values[] = {"",       "a",          "Ab",        "bank",  "My BANK account", "\u212Aelvin",
                                "Straße", "x\xff" "ab", "ΣΊΣΥΦΟΣ", "abab",  "bankbank"};
  const char* const patterns[] = {"*bank*", "bank*", "*bank", "bank", "*a*b*", "a*b", "ab*b", "*",
                                  "",       "*k*",   "*σ*",   "*ß*",  "b*a*n*k"};
  for (const char* pattern : patterns) {
    std::string general;
    for (std::size_t i = 0; i < std::string_view(pattern).size();) {
      char32_t cp = 0;
      const std::size_t n = codePointAt(pattern, i, cp);
      const std::string ch(pattern + i, n);
      general += cp == '*' ? ch : "[" + ch + ch + "]";
      i += n;
    }
    for (const char* value : values)
      EXPECT_EQ(jetLike(value, pattern), jetLike(value, general)) << value << " Like " << pattern << " / " << general;
  }
}

// An unclosed "[" makes a pattern that matches nothing (no error); a range
// written high to low is an invalid pattern.
TEST(JetLike, UnclosedBracketMatchesNothing) {
  struct BracketCase {
    const char* value;
    const char* pattern;
    bool valid;
  } const cases[] = {
      {"fcd", "[abc*", true}, {"[abc", "[abc", true}, {"a[", "a[", true},     {"x", "[!", true},
      {"a", "*[", true},      {"b", "[z-a]", false},  {"b", "*[z-a]*", false}, {"", "[", true},
  };
  for (const BracketCase& c : cases) {
    EXPECT_EQ(isValidLikePattern(c.pattern), c.valid) << c.pattern;
    EXPECT_FALSE(jetLike(c.value, c.pattern)) << c.value << " Like " << c.pattern;
  }
}

}  // namespace
}  // namespace kh::store::jet
