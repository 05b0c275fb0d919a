// The reader walks the document once with QXmlStreamReader, which never
// loads external entities; a document type declaration is refused outright
// (KeePass never writes one), so no internal entity can be expanded either,
// and the element depth is bounded. Groups are collected as a tree of
// indexes so entries can name their path however the elements are ordered.
#include "KeePassXml.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>
#include <vector>

#include "SourceDates.h"

namespace interop {

namespace {

// Name of the custom String that carries an entry's date assigned. The writer emits it on every
// entry, and readString turns it back into the date instead of keeping it as an extra field.
const QString kAssignedKey = QStringLiteral("Keyhaven.DateAssigned");

// One Group element as it is read. parent is the index of the enclosing group in the groups
// vector, or -1 for a group directly under Root. hasEntries is set once any Entry is read inside
// the group, and it decides whether a root group is listed.
struct GroupNode {
  int parent = -1;
  QString name;
  QString uuid;
  bool hasEntries = false;
};

// An entry that has been read but not yet given its path. group is the index of its group, which
// is resolved to a path only after the whole document is read. assignedGiven records whether the
// date-assigned String was present.
struct PendingEntry {
  int group;
  SourceAccount account;
  bool assignedGiven = false;
};

// Every refusal goes through here, so the message names the reader's current line. It throws, so
// callers never continue after it.
[[noreturn]] void fail(const QXmlStreamReader& xml, const QString& why) {
  throw EImportError(QStringLiteral("This is not a KeePass XML file that can be read (line %1): %2")
                         .arg(xml.lineNumber())
                         .arg(why));
}

// ISO-8601, or base64 of a little-endian count of seconds since
// 0001-01-01 00:00 UTC (KeePassXC's export of a version 4 database).
QDate xmlDate(const QString& text) {
  // ISO text is tried first, and only text that is not ISO is treated as base64. A base64 value
  // must decode to exactly eight bytes. Anything else, including a decoding error under
  // AbortOnBase64DecodingErrors, gives an invalid date rather than an exception.
  const QDate iso = DateFromIso(text);
  if (iso.isValid()) return iso;
  const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 8) return {};
  const qint64 seconds = qFromLittleEndian<qint64>(decoded.decoded.constData());
  const QDateTime epoch(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
  // The seconds are added to UTC midnight of year 1, and the result is moved to local time before
  // the date is taken. A stamp near the end of the UTC day can therefore fall on a neighbouring
  // calendar day here.
  return epoch.addSecs(seconds).toLocalTime().date();
}

// Reads the children of the current element as name → text (elements
// inside them are refused by readElementText).
void readTextChildren(QXmlStreamReader& xml, const std::function<void(const QString&, const QString&)>& take) {
  // readNextStartElement returns false at the end tag of the current parent. The loop therefore
  // consumes exactly that element's children and leaves the reader on the parent's end tag.
  while (xml.readNextStartElement()) {
    const QString name = xml.name().toString();
    take(name, xml.readElementText());
  }
}

// A String holds a Key and a Value in either order. Both are gathered first and dispatched
// afterwards, so their order does not matter. An unknown key with a non-empty value becomes an
// extra; one with an empty value is dropped.
void readString(QXmlStreamReader& xml, PendingEntry& entry) {
  QString key;
  QString value;
  readTextChildren(xml, [&](const QString& name, const QString& text) {
    if (name == QLatin1String("Key")) key = text;
    else if (name == QLatin1String("Value")) value = text;
  });
  SourceAccount& a = entry.account;
  if (key == QLatin1String("Title")) a.description = value;
  else if (key == QLatin1String("UserName")) a.login = value;
  else if (key == QLatin1String("Password")) a.password = value;
  else if (key == QLatin1String("URL")) a.url = value;
  else if (key == QLatin1String("Notes")) a.notes = value;
  else if (key == kAssignedKey) {
    // Set even when the value does not parse. An empty assigned date in the file therefore stays
    // empty instead of falling back to the modification time.
    entry.assignedGiven = true;
    a.assigned = DateFromIso(value);
  } else if (!value.isEmpty()) a.extras.append({key, value});
}

// Consumes the children of one Entry and leaves the reader on its end tag. modified, expiry and
// expires stay local, so the final choice is made only after all children are seen, whatever their
// order.
void readEntry(QXmlStreamReader& xml, PendingEntry& entry) {
  QDate modified;
  QDate expiry;
  bool expires = false;
  while (xml.readNextStartElement()) {
    const auto name = xml.name();
    if (name == QLatin1String("String")) {
      readString(xml, entry);
    } else if (name == QLatin1String("Times")) {
      readTextChildren(xml, [&](const QString& child, const QString& text) {
        if (child == QLatin1String("LastModificationTime")) modified = xmlDate(text);
        else if (child == QLatin1String("ExpiryTime")) expiry = xmlDate(text);
        else if (child == QLatin1String("Expires")) expires = text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
      });
    } else if (name == QLatin1String("Tags")) {
      const QString tags = xml.readElementText();
      if (!tags.isEmpty()) entry.account.extras.append({QStringLiteral("Tags"), tags});
    } else if (name == QLatin1String("Binary")) {
      // Only the attachment's name, its Key, is kept, as an extra. The content and every other
      // child are skipped.
      QString key;
      while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Key")) key = xml.readElementText();
        else xml.skipCurrentElement();
      }
      entry.account.extras.append({QStringLiteral("Attachment (not imported)"), key});
    } else {
      // History (older copies of the entry), AutoType, colours, icons.
      xml.skipCurrentElement();
    }
  }
  // Example: an entry with LastModificationTime 2024-05-01T10:00:00Z and no date-assigned String
  // gets assigned 2024-05-01 in local time. When that String is present, even empty, the
  // modification time is ignored.
  if (!entry.assignedGiven) entry.account.assigned = modified;
  // An ExpiryTime on its own is ignored; only Expires True makes it the account's expiry.
  if (expires) entry.account.expires = expiry;
}

}  // namespace

// elements holds the names of open elements whose start tag was not consumed in place. The
// branches that read an element whole with readElementText or readEntry end in continue, so they
// must never reach the append at the bottom. Their end tags are then never seen by this loop.
ImportSource ReadKeePassXml(const QString& text) {
  QXmlStreamReader xml(text);
  std::vector<GroupNode> groups;
  std::vector<PendingEntry> entries;
  std::vector<int> groupStack;
  QStringList elements;
  QString recycleBin;
  bool sawRoot = false;

  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::DTD)
      fail(xml, QStringLiteral("it declares a document type, which KeePass files never do; it was not read."));
    if (token == QXmlStreamReader::EntityReference)
      fail(xml, QStringLiteral("it refers to an entity that is not defined."));
    // elements is popped for each end tag that reaches here, matching the append at the bottom of
    // the loop.
    if (token == QXmlStreamReader::EndElement) {
      if (xml.name() == QLatin1String("Group") && !groupStack.empty()) groupStack.pop_back();
      if (!elements.isEmpty()) elements.removeLast();
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;

    const QString name = xml.name().toString();
    const QString parent = elements.isEmpty() ? QString() : elements.last();
    // Applies only to the first start element: the document's top element must be KeePassFile.
    if (elements.isEmpty() && name != QLatin1String("KeePassFile"))
      fail(xml, QStringLiteral("its top element is <%1>, not <KeePassFile>.").arg(name));
    // Example: with 199 open elements a 200th is allowed, because 200 > 200 is false. A 201st is
    // refused.
    if (elements.size() + 1 > kMaxXmlDepth)
      fail(xml, QStringLiteral("its elements nest more than %1 levels deep.").arg(kMaxXmlDepth));

    // The recycle bin's UUID is kept as text and compared only after the loop, so its position in
    // the document does not matter.
    if (parent == QLatin1String("Meta") && name == QLatin1String("RecycleBinUUID")) {
      recycleBin = xml.readElementText();
      continue;
    }
    // Handles children of the innermost open group: UUID and Name fill that group, and each Entry
    // is read whole by readEntry. The groups vector does not grow while the group reference is
    // used, so the reference stays valid.
    if (parent == QLatin1String("Group") && !groupStack.empty()) {
      GroupNode& group = groups[static_cast<std::size_t>(groupStack.back())];
      if (name == QLatin1String("UUID")) {
        group.uuid = xml.readElementText();
        continue;
      }
      if (name == QLatin1String("Name")) {
        group.name = xml.readElementText();
        continue;
      }
      if (name == QLatin1String("Entry")) {
        // The entry records its group by index, not by reference, because the groups vector may
        // still grow.
        PendingEntry entry{groupStack.back(), {}, false};
        group.hasEntries = true;
        readEntry(xml, entry);
        entries.push_back(std::move(entry));
        continue;
      }
    }
    // Only a Group directly under Root or under another Group opens a group node. Its parent is
    // the group on top of the stack, or -1 when the stack is empty. sawRoot then means at least
    // one group was found.
    if (name == QLatin1String("Group") && (parent == QLatin1String("Root") || parent == QLatin1String("Group"))) {
      sawRoot = true;
      groups.push_back({groupStack.empty() ? -1 : groupStack.back(), {}, {}, false});
      groupStack.push_back(static_cast<int>(groups.size()) - 1);
    }
    elements.append(name);
  }
  // Malformed XML ends the loop with hasError set, and it is reported with the reader's own
  // message.
  if (xml.hasError()) fail(xml, xml.errorString());
  if (!sawRoot) throw EImportError(QStringLiteral("This KeePass XML file holds no groups."));

  // Paths below the root group; the root's own entries take its name.
  auto pathOf = [&](int index) {
    QStringList path;
    for (int g = index; g >= 0 && groups[static_cast<std::size_t>(g)].parent >= 0;
         g = groups[static_cast<std::size_t>(g)].parent)
      path.prepend(groups[static_cast<std::size_t>(g)].name);
    if (path.isEmpty() && index >= 0) path.append(groups[static_cast<std::size_t>(index)].name);
    return path;
  };
  const bool hasBin = !recycleBin.isEmpty() && QByteArray::fromBase64(recycleBin.toLatin1()).count('\0') != 16;
  auto recycled = [&](int index) {
    // A group counts as recycled when it or any ancestor has the bin's UUID. When hasBin is false,
    // no group counts as recycled.
    for (int g = index; g >= 0; g = groups[static_cast<std::size_t>(g)].parent)
      if (hasBin && groups[static_cast<std::size_t>(g)].uuid == recycleBin) return true;
    return false;
  };

  ImportSource source;
  source.format = QStringLiteral("KeePass XML");
  // A root group is listed only when it holds entries itself, because those entries take its name
  // as their path. Recycled groups are left out of the group list. Their entries are still
  // returned, marked recycled.
  for (int g = 0; g < static_cast<int>(groups.size()); ++g) {
    const bool root = groups[static_cast<std::size_t>(g)].parent < 0;
    if (recycled(g) || (root && !groups[static_cast<std::size_t>(g)].hasEntries)) continue;
    source.groups.append(pathOf(g));
  }
  for (PendingEntry& entry : entries) {
    entry.account.groupPath = pathOf(entry.group);
    entry.account.recycled = recycled(entry.group);
    source.accounts.append(std::move(entry.account));
  }
  return source;
}

// Writes one outer group holding a nested group for each name in data.groups, in that order. Each
// nested group holds its accounts in their order in data.accounts. Only names listed in
// data.groups are looked up in byGroup, so an account whose group is not listed is not written.
QByteArray WriteKeePassXml(const ExportData& data) {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(-1);  // one tab, as KeePass writes
  xml.writeStartDocument(QStringLiteral("1.0"), true);
  xml.writeStartElement(QStringLiteral("KeePassFile"));
  xml.writeStartElement(QStringLiteral("Meta"));
  xml.writeTextElement(QStringLiteral("Generator"), QStringLiteral("Keyhaven"));
  xml.writeTextElement(QStringLiteral("DatabaseName"), data.databaseName);
  xml.writeEndElement();
  xml.writeStartElement(QStringLiteral("Root"));

  // Entries with no date get the moment of export, in UTC, for their times.
  const QString now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
  // Each group and entry gets a fresh random UUID: its 16 RFC 4122 bytes in base64. Two exports of
  // the same data therefore differ in their UUIDs.
  auto uuid = [] { return QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64()); };
  auto startGroup = [&](const QString& name) {
    xml.writeStartElement(QStringLiteral("Group"));
    xml.writeTextElement(QStringLiteral("UUID"), uuid());
    xml.writeTextElement(QStringLiteral("Name"), name);
  };
  // protect marks the Value with ProtectInMemory="True"; only the password is written that way.
  auto string = [&](const QString& key, const QString& value, bool protect = false) {
    xml.writeStartElement(QStringLiteral("String"));
    xml.writeTextElement(QStringLiteral("Key"), key);
    xml.writeStartElement(QStringLiteral("Value"));
    if (protect) xml.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
    xml.writeCharacters(value);
    xml.writeEndElement();
    xml.writeEndElement();
  };

  startGroup(QStringLiteral("Keyhaven"));
  const auto byGroup = data.AccountsByGroup();
  for (const QString& group : data.groups) {
    startGroup(group);
    for (const qsizetype i : byGroup.value(group)) {
      const StoredAccount& a = data.accounts[i];
      xml.writeStartElement(QStringLiteral("Entry"));
      xml.writeTextElement(QStringLiteral("UUID"), uuid());
      xml.writeStartElement(QStringLiteral("Times"));
      // Creation and modification times both take the date assigned, written as local midnight in
      // UTC. Reading the file back through xmlDate therefore yields the same calendar date.
      const QString modified = a.assigned.isValid() ? IsoTimestamp(a.assigned) : now;
      xml.writeTextElement(QStringLiteral("CreationTime"), modified);
      xml.writeTextElement(QStringLiteral("LastModificationTime"), modified);
      // Without an expiry, ExpiryTime still gets a time, paired with Expires False, which the
      // reader ignores.
      xml.writeTextElement(QStringLiteral("ExpiryTime"), a.expires.isValid() ? IsoTimestamp(a.expires) : now);
      xml.writeTextElement(QStringLiteral("Expires"),
                           a.expires.isValid() ? QStringLiteral("True") : QStringLiteral("False"));
      xml.writeEndElement();
      string(QStringLiteral("Title"), a.description);
      string(QStringLiteral("UserName"), a.login);
      string(QStringLiteral("Password"), a.password, true);
      string(QStringLiteral("URL"), a.url);
      string(QStringLiteral("Notes"), a.notes);
      // Written for every account, empty when there is no date. Reading these files therefore
      // never falls back to the modification time.
      string(kAssignedKey, IsoDate(a.assigned));
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();  // the root group
  xml.writeEndElement();  // Root
  xml.writeEndElement();  // KeePassFile
  xml.writeEndDocument();
  return out;
}

}  // namespace interop
