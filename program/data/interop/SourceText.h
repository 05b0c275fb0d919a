// Reading an import file into text: a size bound checked before anything is
// read, and a strict decoding that refuses what is not text.
#pragma once

#include <QByteArray>
#include <QString>

namespace interop {

enum class TextEncoding { Utf8, Windows1252, Utf16 };

// Password exports are small (10,000 accounts make about 2 MB); anything
// larger is refused before it is read, which bounds the memory an import
// takes.
constexpr qint64 kMaxSourceBytes = 32 * 1024 * 1024;

// The whole file. Raises EImportError for a file that is missing, cannot be
// read, is empty or is larger than kMaxSourceBytes.
QByteArray ReadSourceFile(const QString& path);

// The file's text. A byte-order mark (UTF-8, UTF-16 LE or BE) decides over
// `encoding` and is dropped; UTF-16 without a mark is read little-endian.
// Raises EImportError for bytes that are not valid in the encoding and for
// text holding NUL characters (binary data).
QString DecodeSourceText(const QByteArray& bytes, TextEncoding encoding);

// Whether the bytes begin with a UTF-16 byte-order mark.
bool HasUtf16Mark(const QByteArray& bytes);

}  // namespace interop
