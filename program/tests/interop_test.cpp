// Import and export on real files: the fixtures of each writer imported into
// a real database through the engine, exports read back, hostile files
// refused, and (when keepassxc-cli is installed) the real KeePassXC on both
// sides.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "data/interop/AccountFit.h"
#include "data/interop/Csv.h"
#include "data/interop/CsvFormats.h"
#include "data/interop/Exporter.h"
#include "data/interop/ImportFile.h"
#include "data/interop/Importer.h"
#include "data/interop/KeePassXml.h"
#include "test_database.h"

using namespace interop;

// Registers the list-of-rows type with Qt's meta-type system, which QTest::addColumn and QFETCH
// need before a column of that type can hold data-driven rows.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// Folder of the fixture files, taken from the KH_INTEROP_DATA macro that the build must define as
// a string literal.
const QString kData = QStringLiteral(KH_INTEROP_DATA);

// Joins a fixture name to that folder with a forward slash, for example "chrome.csv" becomes kData
// + "/chrome.csv".
QString fixture(const QString& name) { return kData + QLatin1Char('/') + name; }

// An account as one line, so a failed comparison shows every field.
QString line(const StoredAccount& a) {
  // Dates use ISO form, and a null QDate turns into an empty string, so an account without an
  // expiry still yields eight fields with an empty last one.
  return QStringList{a.group, a.description, a.login, a.password, a.url, a.notes, a.assigned.toString(Qt::ISODate),
                     a.expires.toString(Qt::ISODate)}
      .join(QStringLiteral(" | "));
}

// Takes the list by value and sorts that copy by group, then by description, so the order in which
// the database or a file returns accounts does not affect a comparison.
QStringList lines(QList<StoredAccount> accounts) {
  std::sort(accounts.begin(), accounts.end(), [](const StoredAccount& x, const StoredAccount& y) {
    return std::tie(x.group, x.description) < std::tie(y.group, y.description);
  });
  QStringList out;
  for (const StoredAccount& a : accounts) out.append(line(a));
  return out;
}

// Builds a StoredAccount in the aggregate's member order; the two dates default to null, which
// matches accounts that carry no date.
StoredAccount account(const QString& group, const QString& description, const QString& login,
                      const QString& password, const QString& url, const QString& notes, QDate assigned = {},
                      QDate expires = {}) {
  return {group, description, login, password, url, notes, assigned, expires};
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  // Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
  // comparison rather than an exception.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates any earlier contents and checks that every byte was written; on failure the QVERIFY or
// QCOMPARE records it and returns from this helper only.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(data), data.size());
}

// 26 characters of text plus 94 x's make 120, which the import must cut to 100 while keeping the
// whole title in the notes.
const QString kLongTitle = QStringLiteral("A very long account title ") + QString(94, QLatin1Char('x'));

}  // namespace

// Each test runs in a new temporary folder made by init() and removed by cleanup(), and opens its
// database through openDatabase(); root_ serves as the program's home for the whole run, so files
// written there persist across tests.
class InteropTest : public QObject {
  Q_OBJECT

 private:
  // Lives for the whole run and is handed to the program through two environment variables in
  // initTestCase.
  QTemporaryDir root_;
  // Replaced for every test function, so databases and exported files from one test never reach
  // the next.
  std::unique_ptr<QTemporaryDir> dir_;
  // The database the current test works on; null between tests and before openDatabase is called.
  std::unique_ptr<TDM> dm_;

  // A new database without sample groups, open as the program opens it.
  TDM& openDatabase(const QString& name = QStringLiteral("accounts.pdb")) {
    // Drops the previous database before opening the next, so a test that reopens under a new
    // name, such as again.pdb, never holds two at once.
    dm_.reset();
    dm_ = OpenNewSampleDatabase(dir_->filePath(name), false);
    return *dm_;
  }

  // A sorted, one-line-per-account snapshot of what the current database holds, used for
  // before-and-after comparisons.
  QStringList stored() { return lines(ReadExportData(*dm_).accounts); }

  // A database holding every field, dates too, in three groups (one empty).
  ExportData fillEveryField() {
    // The values gather what export formats must escape: commas, double quotes, <, & and >, line
    // breaks, a tab, characters from Windows-1252, an account with only a title and an expiry, and
    // a group with no account.
    ImportSource source;
    source.format = QStringLiteral("test");
    source.groups = {{QStringLiteral("Email")}, {QStringLiteral("Bank & Co")}, {QStringLiteral("Empty")}};
    source.accounts = {
        {{QStringLiteral("Email")}, QStringLiteral("Mail, \"main\""), QStringLiteral("bob"), QStringLiteral("p,w\"1<&>"),
         QStringLiteral("https://mail.example/?a=1&b=2"), QStringLiteral("line one\nline two, \"quoted\"\n\ttab"),
         QDate(2024, 5, 1), QDate(2026, 2, 28), {}, false},
        {{QStringLiteral("Bank & Co")}, QStringLiteral("Café ünïcode"), QStringLiteral("zoë"), QStringLiteral("€uro"),
         QStringLiteral("www.bank.example"), QStringLiteral("PIN 1234"), QDate(2023, 12, 31), {}, {}, false},
        {{QStringLiteral("Bank & Co")}, QStringLiteral("Plain"), {}, {}, {}, {}, {}, QDate(2030, 1, 1), {}, false},
    };
    // Imports with default options; the snapshot read back afterwards is what the export tests
    // write out and compare against.
    ImportAccounts(*dm_, source, {});
    return ReadExportData(*dm_);
  }

 private slots:
  // Runs once before every test; the variables must be set before any database is opened so that
  // the program's files land in root_.
  void initTestCase() {
    QVERIFY(root_.isValid());
    // The final 1 overwrites any value already present in the environment.
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
    // Time stamps in UTC fall on the same date here as in the fixtures.
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ, which the process would otherwise have read before
    // setenv ran.
    tzset();
  }

  // Only the folder is made here; the database is opened by each test that needs one.
  void init() { dir_ = std::make_unique<QTemporaryDir>(); }

  void cleanup() {
    // The database is released before its folder so that it is closed while its files still exist.
    dm_.reset();
    dir_.reset();
  }

  // ---- CSV -------------------------------------------------------------------------

  void csvReadsEveryRfc4180Form_data() {
    // Each row gives the input text, a one-character separator and the exact rows ReadCsv must
    // return.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<QStringList>>("rows");
    const QString sep = QStringLiteral(",");
    QTest::newRow("LF") << "a,b\nc,d\n" << sep << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("CR LF, no end") << "a,b\r\nc,d" << sep << QList<QStringList>{{"a", "b"}, {"c", "d"}};
    // A lone CR ends a row just as LF and CR LF do.
    QTest::newRow("CR alone") << "a\rb" << sep << QList<QStringList>{{"a"}, {"b"}};
    QTest::newRow("empty fields") << ",,\n\"\",x," << sep << QList<QStringList>{{"", "", ""}, {"", "x", ""}};
    QTest::newRow("quoted separator and quote")
        << "\"a,b\",\"say \"\"hi\"\"\"" << sep << QList<QStringList>{{"a,b", "say \"hi\""}};
    QTest::newRow("line breaks inside quotes")
        << "\"1\n2\",\"3\r\n4\"\nnext" << sep << QList<QStringList>{{"1\n2", "3\r\n4"}, {"next"}};
    // A quote inside an unquoted field is kept as an ordinary character, not treated as an error.
    QTest::newRow("quote inside an unquoted field") << "5\" disk,x" << sep << QList<QStringList>{{"5\" disk", "x"}};
    // Empty lines, CR LF ones included, produce no row at all rather than a row with one empty
    // field.
    QTest::newRow("blank lines passed over") << "a\n\n\r\nb\n" << sep << QList<QStringList>{{"a"}, {"b"}};
    QTest::newRow("semicolons") << "a;\"b;c\"\n" << QStringLiteral(";") << QList<QStringList>{{"a", "b;c"}};
    QTest::newRow("tab") << "a\tb, c\n" << QStringLiteral("\t") << QList<QStringList>{{"a", "b, c"}};
  }
  void csvReadsEveryRfc4180Form() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QList<QStringList>, rows);
    CsvDialect dialect;
    // Only the first character is used, which is enough because every data row gives a
    // one-character separator.
    dialect.separator = separator[0];
    QCOMPARE(ReadCsv(text, dialect).rows, rows);
  }

  void csvRefusesWhatIsNotCsv_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed quote") << "a,\"b\nc" << "ends inside a quoted field that begins on line 1";
    QTest::newRow("text after a closing quote") << "x\n\"a\"b,c" << "Line 2: a quoted field is followed";
    // N commas make N + 1 empty fields, so this single row holds one column more than
    // kMaxCsvColumns.
    QTest::newRow("too many columns") << QString(kMaxCsvColumns, QLatin1Char(',')) << "more than 1000 columns";
  }
  void csvRefusesWhatIsNotCsv() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    // QFAIL is reached only when ReadCsv returns without throwing; the check matches a part of the
    // message, not the whole text.
    try {
      ReadCsv(text);
      QFAIL("no error");
    } catch (const EImportError& e) {
      QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
  }

  void csvWriterQuotesEveryField() {
    // Every field is quoted, empty ones too, inner quotes are doubled, a line break stays inside
    // its quotes, and the row ends with a single LF.
    QCOMPARE(QuotedCsvRow({"a", "b,\"c\"", "", "1\n2"}), QStringLiteral("\"a\",\"b,\"\"c\"\"\",\"\",\"1\n2\"\n"));
  }

  void headerRowsNameTheirWriter_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("key");
    QTest::newRow("KeePassXC ten") << "Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created"
                                   << "keepassxc-csv";
    QTest::newRow("KeePassXC six, other case") << "group,TITLE,username,password,url,notes" << "keepassxc-csv";
    QTest::newRow("Bitwarden") << "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                                  "login_password,login_totp"
                               << "bitwarden-csv";
    QTest::newRow("Bitwarden organisation")
        << "collections,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp"
        << "bitwarden-csv";
    QTest::newRow("1Password 8") << "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes"
                                 << "1password-csv";
    QTest::newRow("1Password 6") << "Title,Password,Username,URL,Notes,Type" << "1password-csv";
    QTest::newRow("1Password 4") << "title,password,username,url,notes" << "1password-csv";
    QTest::newRow("Chrome five") << "name,url,username,password,note" << "chrome-csv";
    QTest::newRow("Chrome four, reordered") << "url,name,password,username" << "chrome-csv";
    QTest::newRow("Firefox") << "url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
                                "timePasswordChanged"
                             << "firefox-csv";
    // Unrecognised column names must give no layout; the empty key stands for that null result.
    QTest::newRow("none") << "Site,Login,Secret" << "";
  }
  void headerRowsNameTheirWriter() {
    QFETCH(QString, header);
    QFETCH(QString, key);
    // The header is split on commas only, so these rows use no quoting; the rows above show that
    // case and column order do not matter.
    const CsvLayout* layout = RecogniseCsvHeader(header.split(QLatin1Char(',')));
    QCOMPARE(layout ? QString::fromLatin1(layout->key) : QString(), key);
  }

  // ---- fixtures of every writer -----------------------------------------------------

  void fixturesImportToExactValues_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected");
    // Lines that must each appear somewhere in the summary; their order and any further lines are
    // not checked.
    QTest::addColumn<QStringList>("summary");  // lines the summary holds
    const QDate none;
    // The recycled entry is left out, the TOTP value moves into the notes, the CJK characters in
    // the title become "?", and the 120-character title is cut to 100.
    QTest::newRow("KeePassXC CSV")
        << "keepassxc.csv" << "KeePassXC CSV"
        << lines({account("Email", "Mail, \"main\"", "bob@example.com", "p,w\"1", "https://mail.example.com",
                          "line one\nline two\nTOTP: otpauth://totp/x?secret=ABC", QDate(2024, 5, 1)),
                  account("Email/Work", "Über ??", "", "", "", "", QDate(2024, 5, 2)),
                  account("Passwords", kLongTitle.left(100), "u", "p", "", "Title: " + kLongTitle, QDate(2024, 5, 3))})
        << QStringList{"3 accounts imported.", "1 account in the recycle bin left out.",
                       "  Email / Mail, \"main\": moved into the notes: TOTP",
                       "  Email/Work / Über ??: description: characters outside Windows-1252 (東京) replaced by \"?\"",
                       "  Passwords / " + kLongTitle.left(100) +
                           ": description: cut from 120 to 100 characters (the whole text is in the notes)"};
    QTest::newRow("KeePassXC CSV, six columns, BOM, CR LF")
        << "keepassxc-six.csv" << "KeePassXC CSV"
        << lines({account("Bank", "Bank", "alice", "s3cret", "https://bank.example", "PIN: 1234\r\nSecond line")})
        << QStringList{"1 account imported.", "Every account came in whole."};
    // The card item is skipped, and the extra URL, custom fields and TOTP go into the notes under
    // their labels; an item without a folder lands in "Imported".
    QTest::newRow("Bitwarden CSV")
        << "bitwarden.csv" << "Bitwarden CSV"
        << lines({account("Social", "Forum", "carol", "pa\"ss", "https://forum.example",
                          "URL 2: https://m.forum.example\nSecurity question: Pet\nPIN: 42\nlogin_totp: JBSWY3DP"),
                  account("Imported", "Wifi", "", "", "", "SSID home\nkey abc")})
        << QStringList{"2 accounts imported.", "1 item skipped by type: card.",
                       "  Social / Forum: moved into the notes: URL 2, Security question, PIN, login_totp"};
    QTest::newRow("1Password CSV")
        << "1password.csv" << "1Password 8 CSV"
        << lines({account("Imported", "Shop", "dave", "x,y", "https://shop.example",
                          "Member since 2010\nTags: shopping,online")})
        << QStringList{"1 account imported.", "Group created: Imported."};
    QTest::newRow("Chrome CSV")
        << "chrome.csv" << "Chrome CSV"
        << lines({account("Imported", "example.com", "erin", "hunter2", "https://example.com/login", "Has \"quotes\""),
                  account("Imported", "accounts.google.com", "", "", "https://accounts.google.com/", "")})
        << QStringList{"2 accounts imported.", "Every account came in whole."};
    // The description is taken from the host, with the username in parentheses when there is one,
    // and the date comes from the UTC time stamps.
    QTest::newRow("Firefox CSV")
        << "firefox.csv" << "Firefox CSV"
        << lines({account("Imported", "www.mozilla.org (frank)", "frank", "moz1", "https://www.mozilla.org", "",
                          QDate(2024, 5, 1)),
                  account("Imported", "intranet.example", "", "pw2", "https://intranet.example",
                          "httpRealm: Intranet realm", QDate(2024, 5, 1))})
        << QStringList{"2 accounts imported."};
    // The XML's empty group is still created, and the expiry date is carried over as well as the
    // date assigned.
    QTest::newRow("KeePass 2 XML")
        << "keepass2.xml" << "KeePass XML"
        << lines({account("Database", "Router & modem", "admin", "<secret>", "http://192.168.1.1",
                          "Ask \"Ann\", first.\nSerial: RX-42", QDate(2024, 3, 4), QDate(2025, 6, 30)),
                  account("Internet", "News", "gina", "new", "https://news.example", "", QDate(2024, 5, 1)),
                  account("Internet/Shops", "Books", "", "b00ks", "", "")})
        << QStringList{"3 accounts imported.", "Groups created: Database, Internet, Internet/Shops, Empty.",
                       "1 account in the recycle bin left out."};
    QTest::newRow("KeePassXC XML, base64 dates")
        << "keepassxc.xml" << "KeePass XML"
        << lines({account("Email", "Mail, \"main\"", "bob", "secret\"x,y", "https://ex.com",
                          "line1\nline2\notp: otpauth://totp/bob?secret=JBSWY3DP", QDate(2024, 5, 1),
                          QDate(2025, 1, 1))})
        << QStringList{"1 account imported.", "  Email / Mail, \"main\": moved into the notes: otp"};
    QTest::newRow("Bitwarden JSON")
        << "bitwarden.json" << "Bitwarden JSON"
        << lines({account("Email", "Mailbox", "hank", "m@il", "https://mail.example",
                          "Recovery codes\nin the safe\nURL 2: https://webmail.example\nTOTP: JBSWY3DPEHPK3PXP\n"
                          "PIN: 9876\nPrimary: true",
                          QDate(2024, 1, 30)),
                  account("Imported", "Alarm code", "", "", "", "1-2-3-4 — then #", QDate(2024, 2, 1)),
                  account("Work/Servers", "db1", "root", "toor", "", "", QDate(2024, 3, 1))})
        << QStringList{"3 accounts imported.", "1 item skipped by type: card."};
    Q_UNUSED(none);
  }
  void fixturesImportToExactValues() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, summary);
    openDatabase();
    // The format is detected from the file itself, since no key is passed, and the name detection
    // reports is checked first.
    const ImportSource source = ReadImportFile(fixture(file));
    QCOMPARE(source.format, format);
    ImportSummary result = ImportAccounts(*dm_, source, {});
    // The file name is stored in the summary before Text() builds the report that the checks
    // search.
    result.source = file;
    QCOMPARE(stored(), expected);
    const QStringList text = result.Text().split(QLatin1Char('\n'));
    // The report is split on LF and each expected line must match a whole line exactly.
    for (const QString& l : summary)
      if (!l.isEmpty()) QVERIFY2(text.contains(l), qPrintable(l + QStringLiteral("\n--- in ---\n") + result.Text()));
  }

  void otherCsvThroughAColumnMapping() {
    openDatabase();
    // Describes a CSV that no known writer produced: Windows-1252 text, semicolon separators, two
    // leading rows to skip, and zero-based column numbers for each field.
    CsvMapping mapping;
    mapping.encoding = TextEncoding::Windows1252;
    mapping.dialect.separator = u';';
    mapping.skipRows = 2;
    mapping.description = 0;
    mapping.login = 1;
    mapping.password = 2;
    mapping.notes = 3;
    mapping.expires = 4;
    mapping.group = 5;
    // The preview is asked for three rows, and its third row holds the file's column names.
    const CsvTable preview = PreviewCsvFile(fixture("generic.csv"), mapping, 3);
    QCOMPARE(preview.rows.size(), 3);
    QCOMPARE(preview.rows[2], (QStringList{"Site", "Login", "Secret", "Comment", "Expires", "Folder"}));
    // The file is decoded as Latin-1 only for detection, whose result must be the generic kind
    // because the header matches no known writer.
    QCOMPARE(DetectFormat(QString::fromLatin1(readAll(fixture("generic.csv")))).format, SourceFormat::OtherCsv);
    ImportAccounts(*dm_, ReadMappedCsvFile(fixture("generic.csv"), mapping), {});
    // A value in the expiry column that is not a date goes into the notes under its column name,
    // and an empty group column puts the account into "Imported".
    QCOMPARE(stored(), lines({account("Food", "Café", "zoe", "a;b", "", "Said \"hi\"", {}, QDate(2025, 12, 31)),
                              account("Imported", "Library", "", "", "", "Expires: soon")}));
  }

  void groupsFromPathsOrOneGroup_data() {
    QTest::addColumn<QString>("oneGroup");
    QTest::addColumn<bool>("lastPart");
    QTest::addColumn<QStringList>("groups");
    // Group paths from the file are kept whole as single names, so "Email/Work" is a group of its
    // own.
    QTest::newRow("joined paths") << "" << false << QStringList{"Email", "Email/Work", "Passwords"};
    // With lastPartOnly only the final part of each path is kept, so "Email/Work" becomes "Work".
    QTest::newRow("last part") << "" << true << QStringList{"Email", "Passwords", "Work"};
    // A oneGroup name overrides every path, placing all accounts in that single group.
    QTest::newRow("one group") << "From KeePassXC" << false << QStringList{"From KeePassXC"};
  }
  void groupsFromPathsOrOneGroup() {
    QFETCH(QString, oneGroup);
    QFETCH(bool, lastPart);
    QFETCH(QStringList, groups);
    openDatabase();
    ImportOptions options;
    options.groups.oneGroup = oneGroup;
    options.groups.lastPartOnly = lastPart;
    ImportAccounts(*dm_, ReadImportFile(fixture("keepassxc.csv")), options);
    QStringList names = ReadExportData(*dm_).groups;
    names.sort();
    QCOMPARE(names, groups);
    // However the groups are arranged, all three accounts are imported.
    QCOMPARE(ReadExportData(*dm_).accounts.size(), 3);
  }

  void duplicatesAreSkippedAndCounted() {
    openDatabase();
    const ImportSource source = ReadImportFile(fixture("keepassxc.csv"));
    // The first import brings in the three accounts that are not in the recycle bin.
    QCOMPARE(ImportAccounts(*dm_, source, {}).imported, 3);
    const QStringList before = stored();
    // Existing group names match without regard to case.
    ImportOptions upper;
    // All caps here, while the database group is "Email", so the duplicate check below only finds
    // the account if group names are compared without regard to case.
    upper.groups.oneGroup = QStringLiteral("EMAIL");
    ImportSource one = source;
    one.accounts = {source.accounts[0]};
    // A second import of the same source adds nothing and counts each account as a duplicate of
    // one already in its group.
    const ImportSummary again = ImportAccounts(*dm_, source, {});
    QCOMPARE(again.imported, 0);
    QCOMPARE(again.duplicates, 3);
    QVERIFY(again.Text().contains("3 accounts skipped as duplicates (already in their group)."));
    // The single account, sent to "EMAIL", lands in the existing "Email" group and is counted as a
    // duplicate.
    QCOMPARE(ImportAccounts(*dm_, one, upper).duplicates, 1);
    QCOMPARE(stored(), before);
    // The recycle bin comes in when asked for.
    ImportOptions recycled;
    recycled.includeRecycled = true;
    // Including the recycle bin adds the one entry that was left out before; the other three are
    // still duplicates.
    QCOMPARE(ImportAccounts(*dm_, source, recycled).imported, 1);
  }

  void whatDoesNotFitIsKeptOrReported_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("change");
    const QString x101(101, QLatin1Char('x'));
    // A login of 101 characters is stored cut to 100, and the full value goes into the notes under
    // its KeePass-style label.
    QTest::newRow("long ID") << "login" << x101 << x101.left(100) << "UserName: " + x101
                             << "ID: cut from 101 to 100 characters (the whole text is in the notes)";
    QTest::newRow("long password") << "password" << x101 << x101.left(100) << "Password: " + x101
                                   << "password: cut from 101 to 100 characters (the whole text is in the notes)";
    QTest::newRow("long web address") << "url" << x101 << x101.left(100) << "URL: " + x101
                                      << "web address: cut from 101 to 100 characters (the whole text is in the notes)";
    QTest::newRow("emoji in a password") << "password" << QStringLiteral("a😀b") << "a?b" << ""
                                         << "password: characters outside Windows-1252 (😀) replaced by \"?\"";
    // Notes over 2000 characters are cut with no copy kept anywhere, and nothing is compared
    // against the stored columns because the column pointer stays null.
    QTest::newRow("long notes") << "notes" << QString(2001, QLatin1Char('n')) << "" << QString(2000, QLatin1Char('n'))
                                << "notes: cut from 2001 to 2000 characters";
    QTest::newRow("Windows-1252 is kept") << "description" << QStringLiteral("€ “quoted” – ÿ") << "€ “quoted” – ÿ"
                                          << "" << "";
    // With an empty title the description is taken from the host of the source's web address, here
    // "example.org".
    QTest::newRow("no title") << "description" << "" << "example.org" << "" << "had no title; named \"example.org\"";
  }
  void whatDoesNotFitIsKeptOrReported() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    QFETCH(QString, notes);
    QFETCH(QString, change);
    SourceAccount source;
    source.description = QStringLiteral("Site");
    source.url = QStringLiteral("https://example.org/login");
    // A pointer to member picks which stored field to compare, so one test body covers login,
    // password, web address and description.
    QString StoredAccount::*column = nullptr;
    // The comma operator sets the source field and the column together under one if; a notes row
    // leaves column null.
    if (field == "login") source.login = value, column = &StoredAccount::login;
    if (field == "password") source.password = value, column = &StoredAccount::password;
    if (field == "url") source.url = value, column = &StoredAccount::url;
    if (field == "notes") source.notes = value;
    if (field == "description") source.description = value, column = &StoredAccount::description;
    const FittedAccount fitted = FitAccount(source, {});
    // The column is compared only when this row named one; the notes and the joined list of
    // changes are checked in every row.
    if (column) QCOMPARE(fitted.account.*column, stored);
    QCOMPARE(fitted.account.notes, notes);
    QCOMPARE(fitted.changes.join(QStringLiteral("; ")), change);
  }

  // ---- one transaction -------------------------------------------------------------

  void cancelledImportLeavesTheDatabaseAsItWas() {
    openDatabase();
    fillEveryField();
    const QStringList before = stored();
    const QStringList groupsBefore = ReadExportData(*dm_).groups;
    ImportSource big;
    big.format = QStringLiteral("test");
    // 200 accounts in four new groups, since i / 50 gives 0 to 3, so a cancelled run would have
    // both accounts and groups to undo.
    for (int i = 0; i < 200; ++i)
      big.accounts.append({{QStringLiteral("New %1").arg(i / 50)}, QStringLiteral("Account %1").arg(i), {}, {}, {},
                           {}, {}, {}, {}, false});
    qsizetype reached = 0;
    // The progress callback returns true while done is below 150 and false at 150, which must stop
    // the import with EImportCancelled.
    QVERIFY_THROWS_EXCEPTION(EImportCancelled, ImportAccounts(*dm_, big, {}, [&](qsizetype done, qsizetype) {
                               reached = done;
                               return done < 150;
                             }));
    // Progress reached exactly 150, showing the callback was consulted for each account rather
    // than only at the end.
    QCOMPARE(reached, 150);
    QCOMPARE(stored(), before);
    QCOMPARE(ReadExportData(*dm_).groups, groupsBefore);
    // The module's own data sets were read again and still work.
    QCOMPARE(dm_->qryGroups.RecordCount(), groupsBefore.size());
    // A later import on the same connection commits normally.
    QCOMPARE(ImportAccounts(*dm_, big, {}).imported, 200);
    // Closing and opening again before reading checks that the 200 accounts outlast the session
    // that imported them.
    dm_->DB.Close();
    dm_->DB.Open();
    QCOMPARE(ReadExportData(*dm_).accounts.size(), before.size() + 200);
  }

  // ---- export ------------------------------------------------------------------------

  void exportsImportAgainExactly_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("KeePass XML") << "keepass-xml";
    QTest::newRow("CSV") << "csv";
  }
  void exportsImportAgainExactly() {
    QFETCH(QString, format);
    openDatabase();
    const ExportData original = fillEveryField();
    QCOMPARE(original.accounts.size(), 3);
    // ExportFormatByKey turns the text key into the enum and returns false for a key it does not
    // know.
    ExportFormat kind{};
    QVERIFY(ExportFormatByKey(format, kind));
    const QString file = dir_->filePath("export");
    WriteExportFile(file, ExportBytes(original, kind));
    openDatabase(QStringLiteral("again.pdb"));
    const ImportSummary summary = ImportAccounts(*dm_, ReadImportFile(file), {});
    // An empty list of changes means no field had to be cut, replaced or moved on the way back in.
    QVERIFY2(summary.changes.isEmpty(), qPrintable(summary.Text()));
    const ExportData again = ReadExportData(*dm_);
    QCOMPARE(lines(again.accounts), lines(original.accounts));
    // XML keeps empty groups too; CSV has no row for them.
    QStringList groups = again.groups;
    // The CSV round trip drops the group without accounts, so it is added back before the names
    // are compared.
    if (kind == ExportFormat::Csv) groups.append(QStringLiteral("Empty"));
    groups.sort();
    QStringList originalGroups = original.groups;
    originalGroups.sort();
    QCOMPARE(groups, originalGroups);
  }

  void exportCsvHasKeePassXCsColumnsThenKeyhavens() {
    openDatabase();
    const QByteArray csv = WriteExportCsv(fillEveryField());
    // KeePassXC's ten columns come first, so KeePassXC can read the file, and the two date columns
    // follow.
    QVERIFY(csv.startsWith("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                           "\"Last Modified\",\"Created\",\"Date Expires\",\"Date Assigned\"\n"));
    // Groups gain a "Keyhaven/" prefix, TOTP stays empty, Icon is "0", both time stamps are the
    // date assigned at midnight UTC, and the last two columns hold the expiry and the date
    // assigned as plain dates.
    QVERIFY(csv.contains("\"Keyhaven/Email\",\"Mail, \"\"main\"\"\",\"bob\",\"p,w\"\"1<&>\","
                         "\"https://mail.example/?a=1&b=2\",\"line one\nline two, \"\"quoted\"\"\n\ttab\",\"\",\"0\","
                         "\"2024-05-01T00:00:00Z\",\"2024-05-01T00:00:00Z\",\"2026-02-28\",\"2024-05-01\"\n"));
    // The export must not begin with a UTF-8 byte order mark.
    QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
  }

  void exportFileIsOwnerOnlyAndReplacedWhole() {
    const QString file = dir_->filePath("out.xml");
    writeFile(file, "old contents");
    // The old file is readable by group and others, so the mode of 0600 checked below cannot have
    // been inherited from it.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    WriteExportFile(file, "new contents");
    QCOMPARE(readAll(file), QByteArray("new contents"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // Only the owner's read and write bits may remain.
    QCOMPARE(st.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a leftover temporary file from the write would make this
    // comparison fail.
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.xml"});
    // A target whose folder is missing is refused and nothing is left.
    QVERIFY_THROWS_EXCEPTION(EExportError, WriteExportFile(dir_->filePath("missing/out.xml"), "x"));
  }

  void exportIsLoggedInTheAccessLog() {
    openDatabase();
    fillEveryField();
    const QString file = dir_->filePath("mine.csv");
    // Only the "Bank & Co" group is exported, and the call returns the number of accounts written,
    // its two accounts here.
    QCOMPARE(ExportDatabase(*dm_, file, ExportFormat::Csv, {QStringLiteral("Bank & Co")}), 2);
    QVERIFY(readAll(file).contains("\"Keyhaven/Bank & Co\",\"Plain\""));
    QVERIFY(!readAll(file).contains("Keyhaven/Email"));
    const QString log = AccessLog::ReadText();
    // The log entry names the file without its folder and ends with CR LF.
    QVERIFY2(log.endsWith(QStringLiteral(" ... accounts ... exported to mine.csv\r\n")), qPrintable(log));
  }

  // ---- hostile files -----------------------------------------------------------------

  void hostileFilesAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");
    // The garbage bytes hold no NUL, so they get past the binary-data check and are refused as
    // invalid UTF-8.
    QTest::newRow("binary garbage") << "garbage" << "" << "not valid UTF-8 text";
    QTest::newRow("NUL bytes") << "nul" << "" << "holds binary data";
    QTest::newRow("invalid UTF-8") << "utf8" << "" << "not valid UTF-8 text";
    // The file is refused on its size alone; the fixed message shows its GB and MB figures to one
    // decimal.
    QTest::newRow("1 GB file") << "huge" << "" << "The file is 1.0 GB; files larger than 32.0 MB are not imported";
    QTest::newRow("100,000 columns") << "columns" << "" << "more than 1000 columns";
    // The bomb would expand to 400,000 characters, but the file is refused at its DOCTYPE before
    // any entity is expanded.
    QTest::newRow("entity bomb") << "bomb" << "" << "declares a document type";
    QTest::newRow("external entity") << "external" << "keepass-xml" << "declares a document type";
    QTest::newRow("undeclared entity") << "entity" << "" << "not declared";
    QTest::newRow("100,000-deep XML") << "deepxml" << "" << "nest more than 200 levels deep";
    // Deep nesting in JSON produces the general message that the file cannot be read, not a
    // depth-specific one.
    QTest::newRow("100,000-deep JSON") << "deepjson" << "" << "This is not a JSON file that can be read";
    QTest::newRow("JSON of the wrong shape") << "shape" << "" << "This is not a Bitwarden JSON export: it has no list";
    QTest::newRow("JSON items of the wrong shape") << "items" << "" << "an item is not an object";
    QTest::newRow("encrypted Bitwarden") << "encrypted" << "" << "encrypted and cannot be read without the account's key";
    QTest::newRow("unknown CSV") << "unknown" << "" << "does not name the columns";
    QTest::newRow("wrong -f") << "unknown" << "chrome-csv" << "This is not a Chrome CSV file: its first row lacks";
    QTest::newRow("empty") << "empty" << "" << "is empty";
  }
  void hostileFilesAreRefused() {
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QFETCH(QString, message);
    const QString file = dir_->filePath("hostile");
    QByteArray bytes;
    if (kind == "garbage") {
      // Each byte falls between 3 and 253, never 0; for example i = 0 gives 13 % 251 + 3 = 16 and
      // i = 1 gives 7932 % 251 + 3 = 154.
      for (int i = 0; i < 4096; ++i) bytes.append(char((i * 7919 + 13) % 251 + 3));
    } else if (kind == "nul") {
      // The length is passed explicitly so that the embedded NUL and the bytes after it are kept.
      bytes = QByteArray("name,url\0,username,password\n", 29);
    } else if (kind == "utf8") {
      // A valid 1Password 8 header followed by a lead byte whose next byte cannot continue it, so
      // the text is not valid UTF-8.
      bytes = "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\nA\xC3\x28,b,c,d,,,,,\n";
    } else if (kind == "columns") {
      // 100,000 commas make one row of 100,001 empty fields, far above the column limit.
      bytes = QByteArray(100000, ',');
    } else if (kind == "bomb") {
      // Each entity repeats the one before it ten times: a is 10 characters, b 100, c 1,000, d
      // 10,000 and e 100,000, and the name uses e four times.
      bytes = "<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY a \"aaaaaaaaaa\">"
              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
              "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
              "<KeePassFile><Root><Group><Name>&e;&e;&e;&e;</Name></Group></Root></KeePassFile>";
    } else if (kind == "external") {
      // Even when the format is forced to keepass-xml, the file must be refused at its DOCTYPE
      // before the SYSTEM entity is resolved.
      bytes = "<?xml version=\"1.0\"?><!DOCTYPE KeePassFile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
              "<KeePassFile><Root><Group><Name>&x;</Name></Group></Root></KeePassFile>";
    } else if (kind == "entity") {
      // With no DOCTYPE, &x; refers to nothing, and the reader must reject it rather than pass the
      // raw text through.
      bytes = "<KeePassFile><Root><Group><Name>&x;</Name></Group></Root></KeePassFile>";
    } else if (kind == "deepxml") {
      // 100,000 nested groups, far past the limit of 200 levels given in the expected message.
      bytes = "<KeePassFile><Root>" + QByteArray("<Group>").repeated(100000) + QByteArray("</Group>").repeated(100000) +
              "</Root></KeePassFile>";
    } else if (kind == "deepjson") {
      bytes = QByteArray("{\"items\":") + QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000) + "}";
    } else if (kind == "shape") {
      bytes = "{\"encrypted\": false, \"items\": {\"name\": \"x\"}}";
    } else if (kind == "items") {
      bytes = "{\"items\": [1, 2, 3]}";
    } else if (kind == "encrypted") {
      // The encrypted flag alone identifies this file, since its fields hold no accounts that
      // could be read.
      bytes = "{\"encrypted\": true, \"encKeyValidation_DO_NOT_EDIT\": \"2.abc\", \"data\": \"2.xyz\"}";
    } else if (kind == "unknown") {
      bytes = "Site,Login,Secret\na,b,c\n";
    }
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Sparse: a gigabyte of nothing that takes no disk.
    if (kind == "huge") QVERIFY(f.resize(qint64(1024) * 1024 * 1024));
    f.close();

    // The database is filled only after the hostile file exists, so the comparison at the end
    // shows that a refusal leaves earlier data as it was.
    openDatabase();
    fillEveryField();
    const QStringList before = stored();
    try {
      ImportAccounts(*dm_, ReadImportFile(file, format), {});
      QFAIL("the file was imported");
    } catch (const EImportError& e) {
      QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Nothing was added, even partly, before the refusal.
    QCOMPARE(stored(), before);
  }

  // ---- the real KeePassXC ------------------------------------------------------------

  void realKeePassXCBothWays() {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("keepassxc-cli"));
    // The test skips rather than fails when the tool cannot be found on PATH.
    if (cli.isEmpty()) QSKIP("keepassxc-cli is not installed (Debian package keepassxc; scripts/setup.sh installs it)");
    // Runs keepassxc-cli with `input` on its standard input; its output, or
    // nothing when it failed (`ok` says which).
    bool ok = false;
    // ok is captured by reference and reset on each call, so every QVERIFY(ok) checks the call
    // just before it.
    auto run = [&](const QStringList& args, const QByteArray& input) {
      QProcess p;
      p.start(cli, args);
      // keepassxc-cli reads its passwords from standard input, one per line, so each call passes
      // them in the order the tool asks for them.
      p.write(input);
      // Closing the write channel sends end of input, so the tool does not wait for more.
      p.closeWriteChannel();
      // The call counts as successful only if it finished within 60 seconds, exited normally and
      // returned code 0.
      ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
      if (!ok) qWarning() << args << p.readAllStandardError();
      return ok ? p.readAllStandardOutput() : QByteArray();
    };
    const QString kdbx = dir_->filePath("keepassxc.kdbx");
    // The database starts from an XML with an expiry date (keepassxc-cli add
    // sets none); groups and entries are then added with keepassxc-cli.
    const QByteArray seed =
        "<KeePassFile><Root><Group><Name>Passwords</Name><Group><Name>Bank</Name><Entry>"
        "<Times><ExpiryTime>2027-03-31T00:00:00Z</ExpiryTime><Expires>True</Expires></Times>"
        "<String><Key>Title</Key><Value>Savings</Value></String>"
        "<String><Key>UserName</Key><Value>ivan</Value></String>"
        "<String><Key>Password</Key><Value>ß€cret</Value></String>"
        "</Entry></Group></Group></Root></KeePassFile>";
    writeFile(dir_->filePath("seed.xml"), seed);
    // import asks for the new database's password twice, once to set it and once to confirm it.
    run({"import", "-q", "-p", dir_->filePath("seed.xml"), kdbx}, "pw\npw\n");
    QVERIFY(ok);
    // Parent groups must exist before the tool can add entries to them, so "Email" is created
    // before "Email/Work".
    run({"mkdir", "-q", kdbx, "Email"}, "pw\n");
    QVERIFY(ok);
    run({"mkdir", "-q", kdbx, "Email/Work"}, "pw\n");
    QVERIFY(ok);
    // add reads the database password and then the entry's password, which holds a comma and a
    // quote.
    run({"add", "-q", "-u", "jo, \"the\" user", "--url", "https://mail.example/?q=1,2", "--notes",
         "first line\nsecond, \"quoted\" line", "-p", kdbx, "Email/Mail, \"main\""},
        "pw\np,w\"1\n");
    QVERIFY(ok);
    run({"add", "-q", "-u", "kåre", "-p", kdbx, "Email/Work/Ünïcødé 東京"}, "pw\nx\n");
    QVERIFY(ok);

    // The root group's name does not appear in the paths, so the seeded entry's group is "Bank",
    // and the CJK title characters become "?".
    const QList<StoredAccount> expected = {
        account("Bank", "Savings", "ivan", "ß€cret", "", "", {}, QDate(2027, 3, 31)),
        account("Email", "Mail, \"main\"", "jo, \"the\" user", "p,w\"1", "https://mail.example/?q=1,2",
                "first line\nsecond, \"quoted\" line"),
        account("Email/Work", "Ünïcødé ??", "kåre", "x", "", "")};
    // Clears the dates assigned, which KeePassXC sets to the moment of the change, and clears the
    // expiry as well when the format cannot carry one.
    auto withoutAssigned = [](const QList<StoredAccount>& accounts, bool keepExpiry) {
      QList<StoredAccount> out = accounts;
      for (StoredAccount& a : out) {
        a.assigned = {};
        if (!keepExpiry) a.expires = {};
      }
      return lines(out);
    };
    // Each export goes into its own new database, so accounts from the CSV round cannot be counted
    // as duplicates in the XML round.
    for (const QString& format : {QStringLiteral("csv"), QStringLiteral("xml")}) {
      const QByteArray exported = run({"export", "-q", "-f", format, kdbx}, "pw\n");
      QVERIFY2(!exported.isEmpty(), qPrintable(format));
      const QString file = dir_->filePath("from-keepassxc." + format);
      writeFile(file, exported);
      // The previous database is dropped by openDatabase before this one opens.
      openDatabase(QStringLiteral("from-%1.pdb").arg(format));
      ImportAccounts(*dm_, ReadImportFile(file), {});
      const QList<StoredAccount> got = ReadExportData(*dm_).accounts;
      // Every field; the date assigned is KeePassXC's last change, today.
      for (const StoredAccount& a : got) QCOMPARE(a.assigned, QDate::currentDate());
      // KeePassXC's CSV has no expiry column.
      QCOMPARE(withoutAssigned(got, format == "xml"), withoutAssigned(expected, format == "xml"));
    }

    // Keyhaven's XML into KeePassXC, and out again.
    openDatabase(QStringLiteral("keyhaven.pdb"));
    const ExportData ours = fillEveryField();
    const QString xml = dir_->filePath("keyhaven.xml");
    WriteExportFile(xml, ExportBytes(ours, ExportFormat::KeePassXml));
    const QString back = dir_->filePath("back.kdbx");
    // KeePassXC's own import is used as the check that it accepts our XML.
    run({"import", "-q", "-p", xml, back}, "pw\npw\n");
    QVERIFY(ok);
    // Row 0 of KeePassXC's CSV is its header, and column 0 holds the group, which carries
    // KeePassXC's own root name and so is left out of the comparison.
    const CsvTable table = ReadCsv(QString::fromUtf8(run({"export", "-q", "-f", "csv", back}, "pw\n")));
    QVERIFY(table.rows.size() > 1);
    // Columns 1 to 5 must be Title through Notes, matching how the rows are cut below.
    QCOMPARE(table.rows[0].mid(1, 5), (QStringList{"Title", "Username", "Password", "URL", "Notes"}));
    QStringList fromKeePassXC;
    // Each entry becomes one line of its five fields in our order, and both sides are sorted
    // before they are compared.
    for (const QStringList& row : table.rows.mid(1))
      fromKeePassXC.append(row.mid(1, 5).join(QStringLiteral(" | ")));
    fromKeePassXC.sort();
    QStringList fromKeyhaven;
    for (const StoredAccount& a : ours.accounts)
      fromKeyhaven.append(QStringList{a.description, a.login, a.password, a.url, a.notes}.join(QStringLiteral(" | ")));
    fromKeyhaven.sort();
    QCOMPARE(fromKeePassXC, fromKeyhaven);
    // The expiry, from KeePassXC's XML of the same database.
    const ImportSource again = ReadKeePassXml(QString::fromUtf8(run({"export", "-q", "-f", "xml", back}, "pw\n")));
    QStringList expiries;
    // Accounts without an expiry show an empty date after the colon on both sides, so they still
    // match.
    for (const SourceAccount& a : again.accounts) expiries.append(a.description + ": " + a.expires.toString(Qt::ISODate));
    expiries.sort();
    QStringList ourExpiries;
    for (const StoredAccount& a : ours.accounts) ourExpiries.append(a.description + ": " + a.expires.toString(Qt::ISODate));
    ourExpiries.sort();
    QCOMPARE(expiries, ourExpiries);
  }
};

QTEST_GUILESS_MAIN(InteropTest)
#include "interop_test.moc"
