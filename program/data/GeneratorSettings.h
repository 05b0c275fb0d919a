// The generator's choices kept in section "Generator" of kh.ini: the word
// pattern ("Easy"), the length, the letter case and the character classes
// of random passwords.
#pragma once

#include <optional>

#include "PasswordGenerator.h"

namespace Generator {

constexpr int kMinLength = 1;
constexpr int kMaxLength = 99;

struct TSettings {
  // Absent when the file holds a value out of range (the caller keeps its
  // own choice); the defaults when the key is missing.
  std::optional<int> pattern;     // TWordPattern, default wpWordDigit
  std::optional<int> length;      // kMinLength..kMaxLength, default 6
  std::optional<int> letterCase;  // TLetterCase, default lcLower
  TCharClasses classes;           // default letters and numbers
};

TSettings ReadSettings();
// Raises ESettingsError when the file cannot be written.
void WriteSettings(int pattern, int length, int letterCase, const TCharClasses& classes);

}  // namespace Generator
