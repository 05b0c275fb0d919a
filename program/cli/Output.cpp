#include "Output.h"

#include <cstdio>

namespace Output {
namespace {

void write(std::FILE* stream, const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

void Line(const QString& text) {
  write(stdout, text.toUtf8());
  std::fputc('\n', stdout);
}

void Json(const QJsonDocument& document) { write(stdout, document.toJson(QJsonDocument::Indented)); }

void Note(const QString& text) {
  write(stderr, text.toUtf8());
  std::fputc('\n', stderr);
}

}  // namespace Output
