// What keyhaven-cli prints: lines of text and JSON on standard output, in
// UTF-8; notes and errors on standard error.
#pragma once

#include <QJsonDocument>
#include <QString>

namespace Output {

void Line(const QString& text);
void Json(const QJsonDocument& document);
// A remark for the person at the terminal (standard error).
void Note(const QString& text);

}  // namespace Output
