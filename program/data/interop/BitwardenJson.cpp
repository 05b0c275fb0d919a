/*
 * Reads Bitwarden's JSON export into an ImportSource. ReadBitwardenJson parses the bytes and
 * refuses anything that is not an unencrypted export shaped as expected, raising EImportError
 * directly or through wrongShape. It then builds id-to-name tables for folders and collections
 * with namesById and lists their names as group paths. Each login (type 1) and secure note (type
 * 2) becomes a SourceAccount; other types are counted as skipped under the name typeName gives.
 */
#include "BitwardenJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "SourceDates.h"

namespace interop {

namespace {

// Every shape fault shares one prefix, e.g. "This is not a Bitwarden JSON export: it has no list
// of items."
[[noreturn]] void wrongShape(const QString& why) {
  throw EImportError(QStringLiteral("This is not a Bitwarden JSON export: %1").arg(why));
}

// Types 1 and 2 are imported and never come here; an unknown number such as 7 becomes "item type
// 7", so each such number is counted on its own.
QString typeName(int type) {
  switch (type) {
    case 3: return QStringLiteral("card");
    case 4: return QStringLiteral("identity");
    case 5: return QStringLiteral("SSH key");
    default: return QStringLiteral("item type %1").arg(type);
  }
}

// Folder or collection names by id.
QHash<QString, QString> namesById(const QJsonValue& list) {
  QHash<QString, QString> names;
  if (list.isUndefined() || list.isNull()) return names;
  if (!list.isArray()) wrongShape(QStringLiteral("its folders are not a list."));
  for (const QJsonValue& v : list.toArray()) {
    const QJsonObject o = v.toObject();
    names.insert(o.value(QLatin1String("id")).toString(), o.value(QLatin1String("name")).toString());
  }
  return names;
}

}  // namespace

ImportSource ReadBitwardenJson(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  // The message gives the parser's character offset and its own wording of the fault.
  if (error.error != QJsonParseError::NoError)
    throw EImportError(QStringLiteral("This is not a JSON file that can be read (at character %1): %2.")
                           .arg(error.offset)
                           .arg(error.errorString()));
  if (!doc.isObject()) wrongShape(QStringLiteral("it is not an object with a list of items."));
  const QJsonObject top = doc.object();
  // toBool on a missing key is false, so an export without "encrypted" is read as unencrypted.
  if (top.value(QLatin1String("encrypted")).toBool())
    throw EImportError(QStringLiteral(
        "This Bitwarden export is encrypted and cannot be read without the account's key. In Bitwarden, export "
        "again choosing the unencrypted \".json\" format."));
  const QJsonValue itemsValue = top.value(QLatin1String("items"));
  if (!itemsValue.isArray()) wrongShape(QStringLiteral("it has no list of items."));

  const QHash<QString, QString> folders = namesById(top.value(QLatin1String("folders")));
  const QHash<QString, QString> collections = namesById(top.value(QLatin1String("collections")));

  ImportSource source;
  source.format = QStringLiteral("Bitwarden JSON");
  // Groups follow the hash's order, not the file's; a name is split on '/' with empty parts
  // dropped, so "A//B" becomes {"A","B"}.
  for (const QString& name : folders) source.groups.append(name.split(QLatin1Char('/'), Qt::SkipEmptyParts));
  for (const QString& name : collections) source.groups.append(name.split(QLatin1Char('/'), Qt::SkipEmptyParts));

  for (const QJsonValue& value : itemsValue.toArray()) {
    if (!value.isObject()) wrongShape(QStringLiteral("an item is not an object."));
    const QJsonObject item = value.toObject();
    const QJsonValue typeValue = item.value(QLatin1String("type"));
    // QJsonValue holds every JSON number as a double, so this accepts any number and refuses,
    // e.g., the string "1".
    if (!typeValue.isDouble()) wrongShape(QStringLiteral("an item has no type."));
    const int type = typeValue.toInt();
    if (type != 1 && type != 2) {
      source.countSkipped(typeName(type));
      continue;
    }
    SourceAccount account;
    // A known folder wins over collections; otherwise only the first collection is used. An
    // unknown id gives an empty path, which the fitting step turns into the default group.
    QString group = folders.value(item.value(QLatin1String("folderId")).toString());
    if (group.isEmpty()) {
      const QJsonArray ids = item.value(QLatin1String("collectionIds")).toArray();
      if (!ids.isEmpty()) group = collections.value(ids.first().toString());
    }
    account.groupPath = group.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    account.description = item.value(QLatin1String("name")).toString();
    account.notes = item.value(QLatin1String("notes")).toString();
    const QJsonObject login = item.value(QLatin1String("login")).toObject();
    account.login = login.value(QLatin1String("username")).toString();
    account.password = login.value(QLatin1String("password")).toString();
    const QJsonArray uris = login.value(QLatin1String("uris")).toArray();
    // The first URI is the web address even when empty; later empty ones are dropped, and the rest
    // are numbered by position, so the third entry is "URL 3" even when the second was empty.
    for (qsizetype i = 0; i < uris.size(); ++i) {
      const QString uri = uris[i].toObject().value(QLatin1String("uri")).toString();
      if (i == 0)
        account.url = uri;
      else if (!uri.isEmpty())
        account.extras.append({QStringLiteral("URL %1").arg(i + 1), uri});
    }
    const QString totp = login.value(QLatin1String("totp")).toString();
    if (!totp.isEmpty()) account.extras.append({QStringLiteral("TOTP"), totp});
    for (const QJsonValue& f : item.value(QLatin1String("fields")).toArray()) {
      const QJsonObject field = f.toObject();
      const QJsonValue v = field.value(QLatin1String("value"));
      // A boolean field becomes "true" or "false"; a number or any other non-text value becomes
      // empty text.
      const QString text = v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false")) : v.toString();
      account.extras.append({field.value(QLatin1String("name")).toString(), text});
    }
    account.assigned = DateFromIso(item.value(QLatin1String("revisionDate")).toString());
    source.accounts.append(account);
  }
  return source;
}

}  // namespace interop
