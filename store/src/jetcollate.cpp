#include "jetcollate.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/collate.h"

namespace kh::store::jet {

// ===========================================================================
// JETTEXT collation
// ===========================================================================

namespace {

constexpr unsigned kTextFlags = kh::kIgnoreCase | kh::kStringSort;

// For texts of printable ASCII (and the blanks tab to carriage return) the
// locale collation, after case folding, comes down to comparing one weight per
// character, as long as no contraction or expansion involves ASCII and no two
// characters share a primary weight while differing otherwise. Control
// characters are left out: the collation passes over them at the first level
// but not at the others. The weights are read off the collation itself once, and
// checked; when any check fails every comparison takes the full path.
struct AsciiOrder {
  bool usable = false;
  std::array<std::uint8_t, 128> weight{};  // 0: not on the fast path
};

bool fastEligible(const AsciiOrder& o, std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80 || o.weight[u] == 0) return false;
  }
  return true;
}

bool asciiTailored() {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open(kh::collationLocale().c_str(), &status);
  if (U_FAILURE(status) || !coll) {
    if (coll) ucol_close(coll);
    return true;
  }
  USet* contractions = uset_openEmpty();
  USet* expansions = uset_openEmpty();
  ucol_getContractionsAndExpansions(coll, contractions, expansions, false, &status);
  bool tailored = U_FAILURE(status);
  if (!tailored) {
    for (UChar32 c = 0; c < 0x80 && !tailored; ++c)
      if (uset_contains(expansions, c)) tailored = true;
    int32_t items = uset_getItemCount(contractions);
    for (int32_t i = 0; i < items && !tailored; ++i) {
      UChar32 start = 0, end = 0;
      UChar str[64];
      UErrorCode st = U_ZERO_ERROR;
      int32_t len = uset_getItem(contractions, i, &start, &end, str, 64, &st);
      if (U_FAILURE(st)) {
        tailored = true;
        break;
      }
      if (len == 0) {
        if (start < 0x80) tailored = true;  // a range of single code points
        continue;
      }
      bool allAscii = true;
      for (int32_t k = 0; k < len; ++k)
        if (str[k] >= 0x80) allAscii = false;
      if (allAscii) tailored = true;
    }
  }
  uset_close(contractions);
  uset_close(expansions);
  ucol_close(coll);
  return tailored;
}

int fastCompare(const AsciiOrder& o, std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t x = o.weight[static_cast<unsigned char>(a[i])];
    std::uint8_t y = o.weight[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

AsciiOrder deriveAsciiOrder() {
  AsciiOrder o;
  if (asciiTailored()) return o;
  auto cmp = [](std::string_view a, std::string_view b) { return kh::compareStringLocale(a, b, kTextFlags); };
  std::vector<char> chars;
  for (int c = 0; c < 128; ++c) {
    if (c >= 'A' && c <= 'Z') continue;
    if (c < '\t' || (c > '\r' && c < ' ') || c == 0x7F) continue;
    std::string s(1, static_cast<char>(c));
    if (cmp(s, "") == 0) continue;  // ignored altogether: left to the full path
    chars.push_back(static_cast<char>(c));
  }
  std::stable_sort(chars.begin(), chars.end(), [&](char x, char y) {
    return cmp(std::string_view(&x, 1), std::string_view(&y, 1)) < 0;
  });
  std::uint8_t w = 0;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (k == 0 || cmp(std::string_view(&chars[k - 1], 1), std::string_view(&chars[k], 1)) != 0) ++w;
    o.weight[static_cast<unsigned char>(chars[k])] = w;
  }
  for (int c = 'A'; c <= 'Z'; ++c) o.weight[c] = o.weight[c + 32];
  if (chars.empty()) return o;

  // The first differing character decides, whatever follows it.
  const char lowest = chars.front(), highest = chars.back();
  for (std::size_t x = 0; x < chars.size(); ++x) {
    for (std::size_t y = x + 1; y < chars.size(); ++y) {
      if (o.weight[static_cast<unsigned char>(chars[x])] == o.weight[static_cast<unsigned char>(chars[y])])
        continue;
      const char a[2] = {chars[x], highest}, b[2] = {chars[y], lowest};
      if (cmp(std::string_view(a, 2), std::string_view(b, 2)) >= 0) return o;
    }
  }
  // A few whole words, letter case and ignored characters included.
  static const char* const samples[] = {"abc",   "ABC",     "abd",  "ab",      "a-b",   "a b",  "a\tbc",
                                        "Zebra", "zebra1",  "10",   "9",       "a_b",   "A.B",  "co-op",
                                        "coop",  "O'Brien", "Obr",  "x~y",     "x$y",   "",     "\t",
                                        "aa",    "ch",      "cz",   "ll",      "lz",    "Bank", "bankrott"};
  o.usable = true;
  for (const char* s : samples)
    for (const char* t : samples) {
      if (!fastEligible(o, s) || !fastEligible(o, t)) continue;
      int expected = cmp(s, t);
      if (fastCompare(o, s, t) != expected) {
        o.usable = false;
        return o;
      }
    }
  return o;
}

const AsciiOrder& asciiOrder() {
  static std::once_flag once;
  static AsciiOrder order;
  std::call_once(once, [] { order = deriveAsciiOrder(); });
  return order;
}

}  // namespace

int collateJetText(void*, int na, const void* a, int nb, const void* b) {
  std::string_view x(static_cast<const char*>(a), static_cast<std::size_t>(na));
  std::string_view y(static_cast<const char*>(b), static_cast<std::size_t>(nb));
  return compareJetText(x, y);
}

int compareJetText(std::string_view a, std::string_view b) {
  const AsciiOrder& o = asciiOrder();
  if (o.usable && fastEligible(o, a) && fastEligible(o, b)) return fastCompare(o, a, b);
  int r = kh::compareStringLocale(a, b, kTextFlags);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool asciiFastPathAvailable() { return asciiOrder().usable; }

}  // namespace kh::store::jet
