/*
 * Turns an account read from another program into one the store can hold. FitAccount picks the
 * group name with GroupNameOf and passes each field through FitText, which replaces characters
 * outside Windows-1252 by way of toWindows1252 and then cuts to the column length. The full text
 * of a cut field and every extra field go into the notes as "name: value" lines, and the notes are
 * fitted last. Every change is added to the account's change list for the import summary.
 */
#include "AccountFit.h"

#include <QUrl>
#include <string>

#include "../DataSetSupport.h"
#include "../AccountRules.h"

namespace interop {

namespace {

// Windows-1252 text: each character it cannot hold (a surrogate pair is one
// character) becomes '?'; `lost` collects them.
QString toWindows1252(const QString& text, QString* lost) {
  // Fast path: text that converts whole is returned unchanged, without the per-character pass.
  std::string ansi;
  if (keyhaven::data::toAnsi(text, ansi)) return text;
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A surrogate pair is tested as one character, so an emoji becomes one '?', not two; an
    // unpaired surrogate is tested alone.
    qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const QString character = text.mid(i, length);
    if (keyhaven::data::toAnsi(character, ansi)) {
      out += character;
    } else {
      out += QLatin1Char('?');
      // Each lost character is recorded once, in the order it first appears.
      if (lost && !lost->contains(character)) *lost += character;
    }
    // Together with the loop's ++i, this steps past both halves of a pair.
    i += length - 1;
  }
  return out;
}

}  // namespace

// oneGroup wins even over an empty path. Path {"Email","Work"} gives "Work" with lastPartOnly,
// else "Email/Work"; an empty path gives "Imported".
QString GroupNameOf(const QStringList& path, const GroupChoice& choice) {
  if (!choice.oneGroup.isEmpty()) return choice.oneGroup;
  if (path.isEmpty()) return kDefaultGroup;
  return choice.lastPartOnly ? path.last() : path.join(QLatin1Char('/'));
}

QString FitText(const QString& text, int maxLength, const QString& what, QString* change) {
  QString lost;
  QString fitted = toWindows1252(text, &lost);
  QStringList happened;
  if (!lost.isEmpty())
    happened.append(QStringLiteral("characters outside Windows-1252 (%1) replaced by \"?\"").arg(lost));
  // Length is counted after replacement. E.g. 120 characters against 100 records "cut from 120 to
  // 100 characters" and keeps the first 100.
  if (fitted.size() > maxLength) {
    happened.append(QStringLiteral("cut from %1 to %2 characters").arg(fitted.size()).arg(maxLength));
    fitted.truncate(maxLength);
  }
  // The sentence names the field first, e.g. "ID: cut from 120 to 100 characters"; an empty change
  // means the text passed unchanged.
  if (change) *change = happened.isEmpty() ? QString() : what + QStringLiteral(": ") + happened.join(QStringLiteral(", "));
  return fitted;
}

FittedAccount FitAccount(const SourceAccount& source, const GroupChoice& choice) {
  FittedAccount fitted;
  StoredAccount& a = fitted.account;
  QStringList moved;  // "name: value" lines for the notes
  QStringList movedNames;

  // A field that is too long keeps its whole text in the notes.
  auto fitField = [&](const QString& text, int maxLength, const QString& name, const QString& what) {
    QString change;
    const QString value = FitText(text, maxLength, what, &change);
    if (!change.isEmpty()) {
      if (text.size() > maxLength) {
        moved.append(name + QStringLiteral(": ") + text);
        change += QStringLiteral(" (the whole text is in the notes)");
      }
      fitted.changes.append(change);
    }
    return value;
  };

  const QString groupName = GroupNameOf(source.groupPath, choice);
  a.group = fitField(groupName, AccountRules::kGroupNameLength, QStringLiteral("Group"), QStringLiteral("group name"));
  QString description = source.description;
  if (description.trimmed().isEmpty()) {
    // The store needs a description: the web address's host, else the ID.
    description = QUrl(source.url).host();
    if (description.isEmpty()) description = source.url.trimmed();
    if (description.isEmpty()) description = source.login.trimmed();
    if (description.isEmpty()) description = QStringLiteral("(untitled)");
    fitted.changes.append(QStringLiteral("had no title; named \"%1\"").arg(description));
  }
  a.description = fitField(description, kFieldLength, QStringLiteral("Title"), QStringLiteral("description"));
  a.login = fitField(source.login, kFieldLength, QStringLiteral("UserName"), QStringLiteral("ID"));
  a.password = fitField(source.password, kFieldLength, QStringLiteral("Password"), QStringLiteral("password"));
  a.url = fitField(source.url, kFieldLength, QStringLiteral("URL"), QStringLiteral("web address"));
  a.assigned = source.assigned;
  a.expires = source.expires;

  // Extra fields keep their source order; a name that occurs more than once is listed once in the
  // summary.
  for (const auto& [name, value] : source.extras) {
    moved.append(name + QStringLiteral(": ") + value);
    if (!movedNames.contains(name)) movedNames.append(name);
  }
  if (!movedNames.isEmpty())
    fitted.changes.append(QStringLiteral("moved into the notes: %1").arg(movedNames.join(QStringLiteral(", "))));

  QString notes = source.notes;
  // Notes are fitted after the moved lines are appended, so those lines count toward the 2000
  // characters and a cut can drop them, which is then reported as a notes change.
  if (!moved.isEmpty()) notes += (notes.isEmpty() ? QString() : QStringLiteral("\n")) + moved.join(QLatin1Char('\n'));
  QString change;
  a.notes = FitText(notes, kNotesLength, QStringLiteral("notes"), &change);
  if (!change.isEmpty()) fitted.changes.append(change);
  return fitted;
}

}  // namespace interop
