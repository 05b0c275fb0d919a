// kh.ini through the platform's profile functions.
#include "Settings.h"

#include <QFile>
#include <algorithm>
#include <string>
#include <vector>

#include "DataSetSupport.h"
#include "ProgramDirs.h"
#include "platform/profile.h"

namespace Settings {
namespace {

// Section and key names are converted without checking toAnsi's answer; only the value's
// conversion is checked, in write.
std::string ansi(const QString& text) {
  std::string out;
  keyhaven::data::toAnsi(text, out);
  return out;
}

// The path is rebuilt in the local 8-bit file-name encoding on every call, because each read and
// write hands the file name to the profile functions anew and nothing is cached.
std::string fileName() { return QFile::encodeName(FilePath()).toStdString(); }

// Every write failure gives this one message naming the settings file, whether the text had no
// Windows-1252 form or the file could not be written.
[[noreturn]] void unableToWrite() {
  throw ESettingsError(QStringLiteral("Unable to write to %1").arg(FilePath()));
}

// The value's conversion is checked before the file is touched, so a value that cannot be held
// raises without writing anything; a false answer from the profile call is the only sign of a file
// failure.
void write(const QString& section, const QString& key, const QString& value) {
  std::string text;
  if (!keyhaven::data::toAnsi(value, text)) unableToWrite();
  if (!kh::win::WritePrivateProfileStringA(ansi(section).c_str(), ansi(key).c_str(), text.c_str(),
                                           fileName().c_str()))
    unableToWrite();
}

}  // namespace

QString FilePath() { return ProgramDirs::ProgramDirectory() + QStringLiteral("/kh.ini"); }

int ReadInt(const QString& section, const QString& key, int defaultValue) {
  return static_cast<int>(
      kh::win::GetPrivateProfileIntA(ansi(section).c_str(), ansi(key).c_str(), defaultValue, fileName().c_str()));
}

bool ReadBool(const QString& section, const QString& key, bool defaultValue) {
  return ReadInt(section, key, defaultValue ? 1 : 0) != 0;
}

// The value is read into a 4096-character buffer and taken as the n characters the call reports; a
// stored value of exactly "ERROR" cannot be told from a missing key.
QString ReadText(const QString& section, const QString& key, const QString& defaultValue) {
  std::vector<char> buffer(4096);
  const auto n = kh::win::GetPrivateProfileStringA(ansi(section).c_str(), ansi(key).c_str(), "ERROR", buffer.data(),
                                                   static_cast<kh::win::DWORD>(buffer.size()), fileName().c_str());
  const std::string value(buffer.data(), n);
  if (value == "ERROR") return defaultValue;
  return keyhaven::data::fromAnsi(value);
}

void WriteBool(const QString& section, const QString& key, bool value) {
  write(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void WriteInt(const QString& section, const QString& key, int value) { write(section, key, QString::number(value)); }

void WriteText(const QString& section, const QString& key, const QString& value) { write(section, key, value); }

// Function-local static: one shared instance for the whole program, holding the defaults (both
// true) until LoadSounds runs.
SoundSwitches& Sounds() {
  static SoundSwitches switches;
  return switches;
}

void LoadSounds() {
  Sounds().buttons = ReadBool(QStringLiteral("SoundOptions"), QStringLiteral("buttons"), true);
  Sounds().access = ReadBool(QStringLiteral("SoundOptions"), QStringLiteral("access"), true);
}

// A missing key keeps the default 5. A negative value, e.g. -3, also gives 5; 5000 is capped at
// 1440; 0 is kept and means never.
LockTriggers ReadLockTriggers() {
  const QString section = QStringLiteral("Lock");
  LockTriggers t;
  const int minutes = ReadInt(section, QStringLiteral("idle"), t.idleMinutes);
  t.idleMinutes = minutes < 0 ? LockTriggers().idleMinutes : std::min(minutes, kMaxIdleMinutes);
  t.screen = ReadBool(section, QStringLiteral("screen"), t.screen);
  t.sleep = ReadBool(section, QStringLiteral("sleep"), t.sleep);
  return t;
}

// The keys are written one at a time, so if a later write raises, the values already written stay
// in the file.
void WriteLockTriggers(const LockTriggers& triggers) {
  const QString section = QStringLiteral("Lock");
  WriteInt(section, QStringLiteral("idle"), triggers.idleMinutes);
  WriteBool(section, QStringLiteral("screen"), triggers.screen);
  WriteBool(section, QStringLiteral("sleep"), triggers.sleep);
}

}  // namespace Settings
