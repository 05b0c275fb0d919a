/*
 * Builds clipboard data that marks text as a secret, reads the clearing delay from the settings
 * and hashes text so a secret can be recognised later; the functions share no state.
 */
#include "ClipboardSecret.h"

#include <QCryptographicHash>
#include <QMimeData>
#include <algorithm>

#include "Settings.h"

namespace ClipboardSecret {

int ClearDelaySeconds() {
  const int seconds = Settings::ReadInt(QStringLiteral("Options"), QStringLiteral("clipboard"), kDefaultSeconds);
  // A negative setting gives the default; 90000 is capped to 86400.
  if (seconds < 0) return kDefaultSeconds;
  return std::min(seconds, kMaxSeconds);
}

QMimeData* MakeMimeData(const QString& text) {
  auto* data = new QMimeData;
  data->setText(text);
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  return data;
}

QByteArray Fingerprint(const QString& text) {
  return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace ClipboardSecret
