// What a secret put on the clipboard is made of, for every program part that
// copies one: the data carries the x-kde-passwordManagerHint entry "secret"
// (clipboard managers do not keep it); it is cleared again after the number
// of seconds in "clipboard" of section "Options" in kh.ini (default 30,
// 0 = never); only a hash of the text is kept to recognise it.
#pragma once

#include <QByteArray>
#include <QString>

class QMimeData;

namespace ClipboardSecret {

constexpr int kDefaultSeconds = 30;
// The most a delay may be (one day); longer values count as that.
constexpr int kMaxSeconds = 24 * 60 * 60;

// The delay read from the settings file, in seconds (0 = never clear); a
// negative value gives the default.
int ClearDelaySeconds();

// New clipboard data holding `text` marked as a secret (the caller owns it).
QMimeData* MakeMimeData(const QString& text);

// The hash by which a secret on the clipboard is recognised.
QByteArray Fingerprint(const QString& text);

}  // namespace ClipboardSecret
