// The rating of typed passwords through libzxcvbn. Its C interface takes
// zero-terminated bytes; the password goes in as UTF-8 and the buffer is
// wiped afterwards.
#include "PasswordStrength.h"

#include <zxcvbn.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DataSetSupport.h"

namespace Strength {

QString TRating::Text() const {
  if (word.isEmpty()) return QStringLiteral("Strength: -");
  return QStringLiteral("Strength: %1 bits (%2)").arg(static_cast<int>(bits)).arg(word);
}

QString Word(double bits) {
  if (bits <= 0) return {};
  if (bits < 40) return QStringLiteral("weak");
  if (bits < 64) return QStringLiteral("fair");
  return QStringLiteral("strong");
}

TRating FromBits(double bits) { return {bits, Word(bits)}; }

TRating Rate(const QString& password, const QStringList& userWords) {
  if (password.isEmpty()) return {};
  std::string bytes = password.toStdString();
  keyhaven::data::WipeOnExit wipeBytes(bytes);
  // The context split into words of letters and digits, lower case, three
  // characters or more (shorter ones would make every password look
  // guessable).
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
  std::vector<std::string> words;
  for (const QString& text : userWords)
    for (const QString& w : text.toLower().split(separators, Qt::SkipEmptyParts))
      if (w.size() >= 3) words.push_back(w.toStdString());
  std::vector<const char*> list;
  for (const std::string& w : words) list.push_back(w.c_str());
  list.push_back(nullptr);
  double bits = ZxcvbnMatch(bytes.c_str(), list.data(), nullptr);
  if (!std::isfinite(bits) || bits < 0) bits = 0;
  // A password that is there rates as something (1 bit: "weak"), never as
  // the empty one.
  return FromBits(std::max(bits, 1.0));
}

}  // namespace Strength
