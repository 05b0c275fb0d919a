/*
 * Loads and stores the generator's choices in section "Generator" of the settings file through
 * Settings. ReadSettings checks each number against its range; WriteSettings stores the values it
 * is given without checking them. Values that a later ReadSettings finds out of range come back
 * absent.
 */
#include "GeneratorSettings.h"

#include "Settings.h"

namespace Generator {
namespace {

const QString kSection = QStringLiteral("Generator");

// Returns nullopt instead of clamping. A stored 150 for "Length" therefore gives no length at all,
// not 99, and the caller keeps its own value.
std::optional<int> inRange(int value, int low, int high) {
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

TSettings ReadSettings() {
  TSettings s;
  // The pattern is kept under key "Easy" and must be 0 to 2 (wpWordDigit..wpWordOnly). A stored 5
  // reads as absent, and a missing key reads as wpWordDigit.
  s.pattern = inRange(Settings::ReadInt(kSection, QStringLiteral("Easy"), wpWordDigit), wpWordDigit, wpWordOnly);
  s.length = inRange(Settings::ReadInt(kSection, QStringLiteral("Length"), 6), kMinLength, kMaxLength);
  s.letterCase = inRange(Settings::ReadInt(kSection, QStringLiteral("Case"), lcLower), lcLower, lcUpper);
  s.classes.letters = Settings::ReadBool(kSection, QStringLiteral("Letter"), true);
  s.classes.numbers = Settings::ReadBool(kSection, QStringLiteral("Number"), true);
  s.classes.special = Settings::ReadBool(kSection, QStringLiteral("Special"), false);
  return s;
}

// Writes all six keys, including any out-of-range number.
void WriteSettings(int pattern, int length, int letterCase, const TCharClasses& classes) {
  Settings::WriteInt(kSection, QStringLiteral("Easy"), pattern);
  Settings::WriteInt(kSection, QStringLiteral("Length"), length);
  Settings::WriteInt(kSection, QStringLiteral("Case"), letterCase);
  Settings::WriteBool(kSection, QStringLiteral("Letter"), classes.letters);
  Settings::WriteBool(kSection, QStringLiteral("Number"), classes.numbers);
  Settings::WriteBool(kSection, QStringLiteral("Special"), classes.special);
}

}  // namespace Generator
