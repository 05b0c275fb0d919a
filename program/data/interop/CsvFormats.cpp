// Each known layout is a row of a table: the header names that recognise it,
// the column of each Keyhaven field, and the columns deliberately left out
// (favourite flags, icons, record ids and times that Keyhaven has no use
// for). Every other column that holds text is kept as an extra field, so
// nothing a user typed is dropped without a word.
#include "CsvFormats.h"

#include <QSet>
#include <QUrl>
#include <array>
#include <vector>

#include "SourceDates.h"

namespace interop {

namespace {

// Selects each writer's own handling in ReadCsvLayout: Bitwarden's type filter and joined
// addresses, KeePassXC's root group and date columns, Firefox's missing title and epoch dates.
enum class Kind { KeePassXC, Bitwarden, OnePassword, Chrome, Firefox };

// One recognisable header of one writer. required holds the lower-case names the header must all
// contain; each column pointer names the header column for that field, nullptr when the writer has
// none; ignored columns are neither read nor kept as extras. Several rows share one CsvLayout key,
// the fullest first.
struct LayoutDef {
  CsvLayout layout;
  Kind kind;
  std::vector<const char*> required;
  const char* group;
  const char* title;
  const char* username;
  const char* password;
  const char* url;
  const char* notes;
  const char* assigned;
  std::vector<const char*> ignored;
};

// Most specific first: recognition takes the first whose names the header
// holds.
const std::array<LayoutDef, 11> kLayouts = {{
    {{"keepassxc-csv", "KeePassXC CSV"}, Kind::KeePassXC,
     {"group", "title", "username", "password", "url", "notes", "totp", "icon", "last modified", "created"},
     "group", "title", "username", "password", "url", "notes", "last modified",
     {"icon", "created", "date expires", "date assigned"}},
    {{"keepassxc-csv", "KeePassXC CSV"}, Kind::KeePassXC,
     {"group", "title", "username", "password", "url", "notes"},
     "group", "title", "username", "password", "url", "notes", nullptr, {}},
    {{"bitwarden-csv", "Bitwarden CSV"}, Kind::Bitwarden,
     {"folder", "type", "name", "notes", "fields", "login_uri", "login_username", "login_password"},
     "folder", "name", "login_username", "login_password", "login_uri", "notes", nullptr,
     {"favorite", "type", "reprompt", "fields", "login_uri"}},
    {{"bitwarden-csv", "Bitwarden CSV (organisation)"}, Kind::Bitwarden,
     {"collections", "type", "name", "notes", "fields", "login_uri", "login_username", "login_password"},
     "collections", "name", "login_username", "login_password", "login_uri", "notes", nullptr,
     {"favorite", "type", "reprompt", "fields", "login_uri"}},
    {{"1password-csv", "1Password 8 CSV"}, Kind::OnePassword,
     {"title", "url", "username", "password", "otpauth", "favorite", "archived", "tags", "notes"},
     nullptr, "title", "username", "password", "url", "notes", nullptr, {"favorite", "archived"}},
    {{"1password-csv", "1Password 6 CSV"}, Kind::OnePassword,
     {"title", "password", "username", "url", "notes", "type"},
     nullptr, "title", "username", "password", "url", "notes", nullptr, {"type"}},
    {{"1password-csv", "1Password 4 CSV"}, Kind::OnePassword,
     {"title", "password", "username", "url", "notes"},
     nullptr, "title", "username", "password", "url", "notes", nullptr, {}},
    {{"chrome-csv", "Chrome CSV"}, Kind::Chrome,
     {"name", "url", "username", "password", "note"},
     nullptr, "name", "username", "password", "url", "note", nullptr, {}},
    {{"chrome-csv", "Chrome CSV"}, Kind::Chrome,
     {"name", "url", "username", "password"},
     nullptr, "name", "username", "password", "url", nullptr, nullptr, {}},
    {{"firefox-csv", "Firefox CSV"}, Kind::Firefox,
     {"url", "username", "password", "httprealm", "formactionorigin", "guid", "timecreated", "timelastused",
      "timepasswordchanged"},
     nullptr, nullptr, "username", "password", "url", nullptr, "timepasswordchanged",
     {"formactionorigin", "guid", "timecreated", "timelastused"}},
    // Older Firefox versions write fewer columns.
    {{"firefox-csv", "Firefox CSV"}, Kind::Firefox,
     {"url", "username", "password", "timepasswordchanged"},
     nullptr, nullptr, "username", "password", "url", nullptr, "timepasswordchanged",
     {"httprealm", "formactionorigin", "guid", "timecreated", "timelastused"}},
}};

// Names are trimmed and lower-cased, so " Title " matches "title"; order and duplicates are lost.
QSet<QString> headerSet(const QStringList& header) {
  QSet<QString> names;
  for (const QString& h : header) names.insert(h.trimmed().toLower());
  return names;
}

// Every required name must be present; further columns do not matter.
bool holds(const QSet<QString>& names, const LayoutDef& def) {
  for (const char* r : def.required)
    if (!names.contains(QString::fromLatin1(r))) return false;
  return true;
}

// Column index by lower-cased name.
class Columns {
 public:
  // The first column with a given name wins; a later duplicate is not in the used set, so its text
  // is kept as an extra field.
  explicit Columns(const QStringList& header) {
    for (int i = 0; i < header.size(); ++i) {
      const QString key = header[i].trimmed().toLower();
      if (!index_.contains(key)) index_.insert(key, i);
    }
  }
  // nullptr, for a field the writer lacks, and a name the header does not hold both give -1.
  int of(const char* name) const { return name ? index_.value(QString::fromLatin1(name), -1) : -1; }

 private:
  QHash<QString, int> index_;
};

// -1, or a column past the end of a short row, reads as empty text, so ragged rows and absent
// columns need no checks by the callers.
QString cell(const QStringList& row, int column) { return column >= 0 && column < row.size() ? row[column] : QString(); }

// Blank parts are dropped but kept parts are not trimmed: "Email/ /Work " gives {"Email","Work "}.
QStringList splitPath(const QString& path) {
  QStringList parts;
  for (const QString& p : path.split(QLatin1Char('/')))
    if (!p.trimmed().isEmpty()) parts.append(p);
  return parts;
}

// "name: value" lines of Bitwarden's fields column.
void addFieldLines(const QString& text, SourceAccount& account) {
  // Handles CR LF lines too. "PIN: 1234" gives the pair ("PIN","1234"); a line with no ": " after
  // its first character, such as "note" or ": x", becomes ("Field", line).
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    QString l = line;
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (l.isEmpty()) continue;
    const qsizetype colon = l.indexOf(QStringLiteral(": "));
    if (colon > 0)
      account.extras.append({l.left(colon), l.mid(colon + 2)});
    else
      account.extras.append({QStringLiteral("Field"), l});
  }
}

// Firefox writes no title: the host, and the user name when there is one.
QString hostDescription(const QString& url, const QString& login) {
  QString host = QUrl(url).host();
  if (host.isEmpty()) host = url;
  return login.isEmpty() ? host : QStringLiteral("%1 (%2)").arg(host, login);
}

}  // namespace

// A linear search keeps the kinds in the order first seen, each with its count.
void ImportSource::countSkipped(const QString& kind) {
  for (auto& entry : skippedByType)
    if (entry.first == kind) {
      ++entry.second;
      return;
    }
  skippedByType.append({kind, 1});
}

// The first match in table order wins, so the ten-column KeePassXC row is tried before its
// six-column one. The pointer is into the static table and stays valid for the program's life.
const CsvLayout* RecogniseCsvHeader(const QStringList& header) {
  const QSet<QString> names = headerSet(header);
  for (const LayoutDef& def : kLayouts)
    if (holds(names, def)) return &def.layout;
  return nullptr;
}

// The key is compared case-insensitively and the first row with it, the fullest, is returned.
const CsvLayout* CsvLayoutByKey(const QString& key) {
  for (const LayoutDef& def : kLayouts)
    if (key.compare(QLatin1String(def.layout.key), Qt::CaseInsensitive) == 0) return &def.layout;
  return nullptr;
}

// The first row is the header; a table with no rows is refused.
ImportSource ReadCsvLayout(const CsvTable& table, const CsvLayout& layout) {
  if (table.rows.isEmpty()) throw EImportError(QStringLiteral("The file holds no rows."));
  const QStringList& header = table.rows.first();
  const QSet<QString> names = headerSet(header);
  // The most specific layout of the same writer that the header holds.
  const LayoutDef* def = nullptr;
  const LayoutDef* asked = nullptr;
  // def becomes the first row of the same key whose names the header holds, so a caller passing
  // the six-column KeePassXC layout still gets the ten-column one when present. asked only chooses
  // which required names the error lists.
  for (const LayoutDef& d : kLayouts) {
    if (qstrcmp(d.layout.key, layout.key) != 0) continue;
    if (&d.layout == &layout) asked = &d;
    if (!def && holds(names, d)) def = &d;
  }
  if (!def) {
    QStringList missing;
    // A layout pointer from outside the table falls back to the first row's names. A message reads
    // e.g. "This is not a Chrome CSV file: its first row lacks the column password."
    for (const char* r : (asked ? asked : &kLayouts[0])->required)
      if (!names.contains(QString::fromLatin1(r))) missing.append(QString::fromLatin1(r));
    throw EImportError(QStringLiteral("This is not a %1 file: its first row lacks the column%2 %3.")
                           .arg(QString::fromLatin1(layout.name), missing.size() == 1 ? QString() : QStringLiteral("s"),
                                missing.join(QStringLiteral(", "))));
  }

  const Columns columns(header);
  const int group = columns.of(def->group);
  const int title = columns.of(def->title);
  const int username = columns.of(def->username);
  const int password = columns.of(def->password);
  const int url = columns.of(def->url);
  const int notes = columns.of(def->notes);
  const int assigned = columns.of(def->assigned);
  // Looked up for every layout, but only Bitwarden rows read them.
  const int type = columns.of("type");
  const int fields = columns.of("fields");
  // Keyhaven's own columns after KeePassXC's ten: present, they are exact.
  const int ownExpires = def->kind == Kind::KeePassXC ? columns.of("date expires") : -1;
  const int ownAssigned = def->kind == Kind::KeePassXC ? columns.of("date assigned") : -1;

  // Columns read here or named as ignored never become extras; the -1 of an absent column sits in
  // the set harmlessly, since no real column has that index.
  QSet<int> used = {group, title, username, password, url, notes, assigned};
  for (const char* name : def->ignored) used.insert(columns.of(name));

  ImportSource source;
  source.format = QString::fromLatin1(def->layout.name);
  QSet<QString> seenGroups;
  // Starts at 1 to pass over the header.
  for (qsizetype r = 1; r < table.rows.size(); ++r) {
    const QStringList& row = table.rows[r];
    SourceAccount account;
    if (def->kind == Kind::Bitwarden) {
      const QString kind = cell(row, type).trimmed().toLower();
      // Other Bitwarden types, e.g. "card", are counted under their own text and not imported.
      if (kind != QLatin1String("login") && kind != QLatin1String("note")) {
        source.countSkipped(kind.isEmpty() ? QStringLiteral("(no type)") : kind);
        continue;
      }
    }
    QStringList path = splitPath(cell(row, group));
    // KeePassXC writes "Root/Email/Work", which becomes {"Email","Work"}; "Root/Recycle Bin/Old"
    // also marks the account recycled. A path of the root alone keeps the root's name.
    if (def->kind == Kind::KeePassXC && path.size() > 1) {
      // The path starts with the root group's name.
      account.recycled = path[1] == QLatin1String("Recycle Bin");
      path.removeFirst();
    }
    account.groupPath = path;
    account.description = cell(row, title);
    account.login = cell(row, username);
    account.password = cell(row, password);
    account.notes = cell(row, notes);
    if (def->kind == Kind::Bitwarden) {
      // Several addresses come joined by commas; the first is the web address.
      const QStringList uris = cell(row, url).split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (qsizetype i = 0; i < uris.size(); ++i) {
        if (i == 0)
          account.url = uris[i].trimmed();
        else
          account.extras.append({QStringLiteral("URL %1").arg(i + 1), uris[i].trimmed()});
      }
      addFieldLines(cell(row, fields), account);
    } else {
      account.url = cell(row, url);
    }
    if (def->kind == Kind::Firefox) {
      // Firefox's description is always built from the host and login, since its layout has no
      // title column.
      account.description = hostDescription(account.url, account.login);
      account.assigned = DateFromEpochMilliseconds(cell(row, assigned));
    } else if (ownAssigned >= 0 || ownExpires >= 0) {
      account.assigned = DateFromIso(cell(row, ownAssigned));
      account.expires = DateFromIso(cell(row, ownExpires));
    } else if (assigned >= 0) {
      account.assigned = DateFromIso(cell(row, assigned));
    }
    // What is left: every column not read above that holds text.
    for (int c = 0; c < row.size(); ++c) {
      if (used.contains(c) || row[c].isEmpty()) continue;
      // A cell beyond the header's width is named by its 1-based number, e.g. "Column 12".
      const QString name = c < header.size() ? header[c] : QStringLiteral("Column %1").arg(c + 1);
      account.extras.append({name, row[c]});
    }
    // Each group path is listed once, in first-seen order, and recycled accounts add none. The
    // parts are joined with the unit separator to form the set's key.
    if (!path.isEmpty() && !account.recycled && !seenGroups.contains(path.join(QChar(u'\x1f')))) {
      seenGroups.insert(path.join(QChar(u'\x1f')));
      source.groups.append(path);
    }
    source.accounts.append(account);
  }
  return source;
}

// For each field, the names are tried in list order and the first column matching one (trimmed,
// case-insensitive) is taken, so list order beats column order. E.g. header "Name,Email,User" maps
// login to "User", column 2, since "user" precedes "email". A field with no match stays -1.
void GuessCsvMapping(const QStringList& header, CsvMapping& mapping) {
  struct Guess {
    int CsvMapping::*field;
    std::vector<const char*> names;
  };
  const std::vector<Guess> guesses = {
      {&CsvMapping::group, {"group", "folder", "category", "collections"}},
      {&CsvMapping::description, {"title", "name", "description", "account", "site"}},
      {&CsvMapping::login, {"username", "user name", "user", "login", "login id", "id", "email", "e-mail"}},
      {&CsvMapping::password, {"password", "pass", "pwd"}},
      {&CsvMapping::url, {"url", "web address", "website", "web site", "address", "uri", "login_uri"}},
      {&CsvMapping::notes, {"notes", "note", "comments", "comment", "remarks"}},
      {&CsvMapping::assigned, {"date assigned", "assigned", "last modified", "modified", "changed"}},
      {&CsvMapping::expires, {"date expires", "expires", "expiry", "expiry date", "expiration"}},
  };
  for (const Guess& g : guesses) {
    mapping.*g.field = -1;
    for (const char* name : g.names) {
      int found = -1;
      for (int c = 0; c < header.size() && found < 0; ++c)
        if (header[c].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) found = c;
      if (found >= 0) {
        mapping.*g.field = found;
        break;
      }
    }
  }
}

ImportSource ReadMappedCsv(const CsvTable& table, const CsvMapping& mapping) {
  ImportSource source;
  source.format = QStringLiteral("CSV");
  // skipRows is held between 0 and the row count; skipping 3 rows of 2 leaves no accounts.
  qsizetype first = std::min<qsizetype>(std::max(mapping.skipRows, 0), table.rows.size());
  QStringList header;
  // The header row comes after the skipped rows and only names the extra fields.
  if (mapping.headerRow && first < table.rows.size()) header = table.rows[first++];
  const QSet<int> used = {mapping.group, mapping.description, mapping.login, mapping.password,
                          mapping.url,   mapping.notes,       mapping.assigned, mapping.expires};
  auto columnName = [&](int c) {
    // A blank or missing header cell gives a 1-based name such as "Column 4".
    return c < header.size() && !header[c].trimmed().isEmpty() ? header[c] : QStringLiteral("Column %1").arg(c + 1);
  };
  QSet<QString> seenGroups;
  for (qsizetype r = first; r < table.rows.size(); ++r) {
    const QStringList& row = table.rows[r];
    SourceAccount account;
    // A mapped group is a single level; unlike the known layouts, '/' is not split.
    const QString group = cell(row, mapping.group).trimmed();
    if (!group.isEmpty()) {
      account.groupPath = {group};
      if (!seenGroups.contains(group)) {
        seenGroups.insert(group);
        source.groups.append(account.groupPath);
      }
    }
    account.description = cell(row, mapping.description);
    account.login = cell(row, mapping.login);
    account.password = cell(row, mapping.password);
    account.url = cell(row, mapping.url);
    account.notes = cell(row, mapping.notes);
    // Empty date cells are skipped; text DateFromText cannot read is kept as an extra under its
    // column name, so it is not lost, though the column is in used.
    for (const auto& [column, date] : {std::pair{mapping.assigned, &account.assigned},
                                       std::pair{mapping.expires, &account.expires}}) {
      const QString text = cell(row, column).trimmed();
      if (text.isEmpty()) continue;
      *date = DateFromText(text);
      if (!date->isValid()) account.extras.append({columnName(column), text});
    }
    // Every other non-empty cell becomes an extra field, in column order.
    for (int c = 0; c < row.size(); ++c)
      if (!used.contains(c) && !row[c].isEmpty()) account.extras.append({columnName(c), row[c]});
    source.accounts.append(account);
  }
  return source;
}

}  // namespace interop
