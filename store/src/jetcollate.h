// Jet's text order: the JETTEXT collation of Text and Memo columns.
#pragma once

#include <string_view>

namespace kh::store::jet {

// Name of the collation every Text and Memo column is declared with: Jet's
// case-insensitive, locale-aware text order.
inline constexpr const char* kTextCollation = "JETTEXT";

// The JETTEXT order of two UTF-8 texts: -1, 0 or 1. Texts of printable ASCII
// and blanks take a fast path whose order is the locale collation's own;
// everything else goes through kh::compareStringLocale(kIgnoreCase | kStringSort).
int compareJetText(std::string_view a, std::string_view b);
// Whether the ASCII fast path is in use: it is switched off for a locale whose
// collation treats ASCII letters other than one by one (a contraction such as
// Danish "aa", or two letters of one primary weight).
bool asciiFastPathAvailable();

// The collation callback registered as JETTEXT.
int collateJetText(void*, int na, const void* a, int nb, const void* b);

}  // namespace kh::store::jet
