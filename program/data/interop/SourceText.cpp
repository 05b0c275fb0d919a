// Import files are read whole (they are bounded in size) and decoded
// strictly: a file that is not text in the chosen encoding is refused rather
// than imported with replacement characters.
#include "SourceText.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "../DataSetSupport.h"
#include "ImportData.h"

namespace interop {

namespace {

QString sizeText(qint64 bytes) {
  // Example: 33,554,433 bytes is shown as "32.0 MB". Sizes under 1 MB are shown in whole bytes.
  if (bytes >= 1024 * 1024 * 1024) return QStringLiteral("%1 GB").arg(double(bytes) / (1024.0 * 1024 * 1024), 0, 'f', 1);
  if (bytes >= 1024 * 1024) return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024), 0, 'f', 1);
  return QStringLiteral("%1 bytes").arg(bytes);
}

QString tooLarge(qint64 bytes) {
  return QStringLiteral("The file is %1; files larger than %2 are not imported (an export of 10,000 accounts is "
                        "about 2 MB).")
      .arg(sizeText(bytes), sizeText(kMaxSourceBytes));
}

QString decodeStrict(QStringDecoder::Encoding encoding, QByteArrayView bytes, const char* name) {
  // The whole file is decoded in one call. Any invalid sequence sets hasError, and the decoded
  // text is then discarded in favour of the exception.
  QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw EImportError(QStringLiteral("The file is not valid %1 text. If it was written by an older program, "
                                      "import it as Windows-1252.")
                           .arg(QString::fromLatin1(name)));
  return text;
}

}  // namespace

// The checks run in order: existence, folder, reported size, open, bytes actually read, read
// error, then empty. Each failure raises EImportError naming the path or the size.
QByteArray ReadSourceFile(const QString& path) {
  QFile file(path);
  const QFileInfo info(path);
  if (!info.exists()) throw EImportError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
  if (info.isDir()) throw EImportError(QStringLiteral("\"%1\" is a folder, not a file.").arg(path));
  // Checked before reading: a huge file is never loaded.
  if (info.size() > kMaxSourceBytes) throw EImportError(tooLarge(info.size()));
  if (!file.open(QIODevice::ReadOnly))
    throw EImportError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
  // A pipe or device reports no size: read one byte past the bound to know.
  QByteArray bytes = file.read(kMaxSourceBytes + 1);
  // Example: a pipe delivering 40 MB is read only up to kMaxSourceBytes + 1 bytes. It is refused
  // with that count, which sizeText shows as 32.0 MB.
  if (bytes.size() > kMaxSourceBytes) throw EImportError(tooLarge(bytes.size()));
  if (file.error() != QFileDevice::NoError)
    throw EImportError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
  // Checked after the size, so an empty pipe, which reports size 0, is also caught here.
  if (bytes.isEmpty()) throw EImportError(QStringLiteral("The file \"%1\" is empty.").arg(path));
  return bytes;
}

bool HasUtf16Mark(const QByteArray& bytes) {
  return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

QString DecodeSourceText(const QByteArray& bytes, TextEncoding encoding) {
  QString text;
  // A byte-order mark overrides the chosen encoding and is sliced off before decoding, so it never
  // reaches the text.
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = decodeStrict(QStringDecoder::Utf8, QByteArrayView(bytes).sliced(3), "UTF-8");
  } else if (bytes.startsWith("\xFF\xFE")) {
    text = decodeStrict(QStringDecoder::Utf16LE, QByteArrayView(bytes).sliced(2), "UTF-16");
  } else if (bytes.startsWith("\xFE\xFF")) {
    text = decodeStrict(QStringDecoder::Utf16BE, QByteArrayView(bytes).sliced(2), "UTF-16");
  } else {
    switch (encoding) {
      case TextEncoding::Utf8:
        text = decodeStrict(QStringDecoder::Utf8, bytes, "UTF-8");
        break;
      case TextEncoding::Utf16:
        // UTF-16 chosen without a mark is read little-endian.
        text = decodeStrict(QStringDecoder::Utf16LE, bytes, "UTF-16");
        break;
      case TextEncoding::Windows1252:
        // This branch does not go through decodeStrict, so it raises no decoding error. The NUL
        // check below still applies.
        text = keyhaven::data::fromAnsi(bytes.toStdString());
        break;
    }
  }
  // Applied after every decoding, so binary data that happens to decode, for example as
  // Windows-1252, is still refused.
  if (text.contains(QChar(u'\0')))
    throw EImportError(QStringLiteral("The file holds binary data, not text."));
  return text;
}

}  // namespace interop
