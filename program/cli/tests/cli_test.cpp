// keyhaven-cli run as a process on real database files in a temporary
// directory (its own kh.ini, access log and engine configuration), and
// keyhaven's --help and --version.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "Version.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseConnect.h"
#include "data/DatabaseFiles.h"
#include "data/PasswordStrength.h"
#include "data/Settings.h"
#include "gui/SingleInstance.h"

namespace {

// The outcome of one child run. code stays -1 when the process did not start, ran past its time,
// or did not exit normally.
struct Result {
  int code = -1;
  QString out;
  QString err;
};

// SHA-256 of a file's bytes, compared before and after to show that refused commands wrote
// nothing. An unreadable file gives an empty array.
QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// keyhaven-cli on a terminal: each answer is typed once its prompt has
// shown; everything the terminal displayed comes back, with the exit code.
Result onTerminal(const QStringList& arguments, const std::vector<std::pair<QByteArray, QByteArray>>& dialogue,
                  const QProcessEnvironment& env) {
  // argv[0] is the full executable path, because execve does not search PATH.
  std::vector<QByteArray> words{QByteArray(KEYHAVEN_CLI_EXE)};
  for (const QString& a : arguments) words.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  // argv and envp point into words and envStrings, which must stay alive and unchanged until
  // execve has run.
  for (QByteArray& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<QByteArray> envStrings;
  for (const QString& e : env.toStringList()) envStrings.push_back(e.toLocal8Bit());
  std::vector<char*> envp;
  for (QByteArray& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  int master = -1;
  // forkpty gives the child a pseudo-terminal as its terminal, so keyhaven-cli prompts there and
  // turns echo off, while master reads what the terminal shows and writes what is typed.
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the copied process's atexit handlers, and the
    // parent sees code 127.
    _exit(127);
  }
  QByteArray shown;
  // Waits up to timeoutMs for output and appends one read of at most 512 bytes. It returns false
  // on a timeout, a read error, or the end of output.
  const auto readSome = [&](int timeoutMs) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[512];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    shown.append(buffer, n);
    return true;
  };
  for (const auto& [prompt, answer] : dialogue) {
    QElapsedTimer t;
    t.start();
    while (!shown.contains(prompt) && t.elapsed() < 10000) readSome(200);
    shown.replace(prompt, prompt + "[answered]");
    // A short write ends the dialogue, but the output is still drained and the exit status
    // collected.
    if (write(master, answer.constData(), static_cast<size_t>(answer.size())) != answer.size()) break;
  }
  // Drains until 10 s pass with no output or the child's side of the terminal closes.
  while (readSome(10000)) {
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  // A child ended by a signal gives -1. The terminal merges both streams, so everything shown goes
  // to out and err stays empty.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, QString::fromUtf8(shown), {}};
}

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// home_ holds kh.ini, the access log and the engine configuration for the whole run, while init
// gives each test a fresh vault.pdb inside it.
class CliTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  QString db_;  // a new sample database (master password "master") per test

  // Children get the same three directory variables that initTestCase sets for this process, so
  // both sides share one kh.ini, access log and runtime directory. offscreen satisfies the display
  // check of commands that need one.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KEYHAVEN_HOME", home_.path());
    env.insert("KBE_ROOT", home_.path());
    env.insert("XDG_RUNTIME_DIR", home_.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
  }

  // Input is written and the channel closed, so a command reading more lines meets end of input. A
  // child still running after 30 s is killed and reported with code -1.
  Result run(const QString& program, const QStringList& arguments, const QByteArray& input) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, arguments);
    if (!p.waitForStarted()) return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  // The default input is one line holding the sample database's master password.
  Result cli(const QStringList& arguments, const QByteArray& input = "master\n") {
    return run(QStringLiteral(KEYHAVEN_CLI_EXE), arguments, input);
  }

  // One step of a table: the command, what is piped in, the exit code and
  // the standard output expected (a null string: not compared), and a text
  // standard error must hold.
  struct Step {
    Step(QStringList a, int c, QString o, QString e = {}, std::optional<QByteArray> in = {})
        : arguments(std::move(a)), code(c), out(std::move(o)), errHolds(std::move(e)), input(std::move(in)) {}
    QStringList arguments;
    int code;
    QString out;
    QString errHolds;
    std::optional<QByteArray> input;  // none: the master password alone
  };

  void runSteps(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      // A step without input pipes "master\n"; a step given "" pipes nothing, which is how the
      // "standard input ended" case is made.
      const Result r = cli(s.arguments, s.input.value_or("master\n"));
      const QString what = s.arguments.join(' ') + " | stderr: " + r.err;
      // The failure message carries the command and its standard error, so a wrong exit code can
      // be read straight from the log.
      QVERIFY2(r.code == s.code, qPrintable(QString("exit %1, wanted %2: ").arg(r.code).arg(s.code) + what));
      // Empty and null differ here: "" demands no output at all, while {} skips the check.
      if (!s.out.isNull()) QVERIFY2(r.out == s.out, qPrintable("output:\n" + r.out + "\nwanted:\n" + s.out + "\n" + what));
      if (!s.errHolds.isEmpty()) QVERIFY2(r.err.contains(s.errHolds), qPrintable(what));
    }
  }

  QJsonDocument json(const QStringList& arguments) {
    const Result r = cli(arguments);
    // QVERIFY2 returns from the function it sits in, which must return void, so it is wrapped in a
    // lambda. A failure is recorded, and parsing still goes on.
    [&] { QVERIFY2(r.code == 0, qPrintable(r.err)); }();
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    [&] { QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(r.out)); }();
    return doc;
  }

 private slots:
  // This process sets the same variables as the children, so the data-layer calls made directly
  // here (AccessLog, Settings, CreateDatabaseFile, TDM) use the same files.
  void initTestCase() {
    QVERIFY(home_.isValid());
    qputenv("KEYHAVEN_HOME", home_.path().toLocal8Bit());
    qputenv("KBE_ROOT", home_.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home_.path().toLocal8Bit());
  }

  // Before each test the access log and kh.ini are removed and vault.pdb is recreated with master
  // password "master" and the four groups the ls steps expect.
  void init() {
    QFile::remove(AccessLog::FilePath());
    QFile::remove(Settings::FilePath());
    db_ = home_.filePath("vault.pdb");
    QFile::remove(db_);
    CreateDatabaseFile(db_, "master", true);
  }

  void helpVersionAndUsage() {
    // Each of these steps exits 2 with empty standard output, because arguments are checked before
    // any password is read.
    runSteps({
        {{"--version"}, 0, QStringLiteral("keyhaven-cli " KH_VERSION "\n"), {}, {}},
        {{"--help"}, 0, {}, {}, {}},
        {{}, 2, "", "Usage: keyhaven-cli COMMAND", {}},
        {{"frobnicate", db_}, 2, "", "unknown command frobnicate", {}},
        {{"show", "--bogus", db_, "x"}, 2, "", "unknown option --bogus", {}},
        {{"show", db_}, 2, "", "missing arguments", {}},
        {{"ls", db_, "a", "b"}, 2, "", "too many arguments", {}},
        {{"show", "-a", "colour", db_, "x"}, 2, "", "no field colour", {}},
        {{"edit", db_, "x"}, 2, "", "nothing to change", {}},
        {{"add", db_, "no group named"}, 2, "", "GROUP/DESCRIPTION", {}},
        {{"clip", db_, "x", "soon"}, 2, "", "SECONDS", {}},
        {{"generate", "--length", "0"}, 2, "", "--length", {}},
        {{"generate", "--no-letters", "--no-numbers"}, 2, "", "Please specify any combination", {}},
    });
    // Every command explains itself.
    for (const char* command : {"ls", "show", "search", "add", "edit", "rm", "mv", "mkgroup", "rmgroup", "clip",
                                "generate", "db-create", "estimate", "health"}) {
      // The input is empty, since --help must answer without reading a master password.
      const Result r = cli({command, "--help"}, {});
      QCOMPARE(r.code, 0);
      QVERIFY2(r.out.startsWith(QString("Usage: keyhaven-cli %1 ").arg(command)), qPrintable(r.out));
    }
  }

  // The main path of the account and group commands, one after the other on
  // one file, each checked by reading back through the command line.
  void accountsAndGroups() {
    // The steps depend on each other, and Assigned is expected to be today's date, the day the
    // account was added.
    runSteps({
        {{"add", "-p", "-u", "ann@example.org", "--url", "https://mail.example.org", "--notes", "line one\nline two",
          "--expires", "2027-03-15", db_, "Email Accounts/Work mail"},
         0, "", {}, "master\nsecret1\n"},
        // The command of the issue: just the password.
        {{"show", "-s", "-a", "Password", db_, "Email Accounts/Work mail"}, 0, "secret1\n", {}},
        {{"show", db_, "Work mail"},
         0,
         "Group: Email Accounts\nDescription: Work mail\nID: ann@example.org\nPassword: ********\n"
         "URL: https://mail.example.org\nNotes: line one\nline two\nExpires: 2027-03-15\nAssigned: " +
             QDate::currentDate().toString(Qt::ISODate) + "\n",
         {}},
        {{"show", "-a", "id", "-a", "expires", db_, "work MAIL"}, 0, "ann@example.org\n2027-03-15\n", {}},
        {{"ls", db_}, 0, "Email Accounts\nMisc Accounts\nWeb Discussion Boards\nWeb Subscriptions\n", {}},
        {{"ls", db_, "Email Accounts"}, 0, "Work mail\n", {}},
        // An empty group lists nothing.
        {{"ls", db_, "Web Subscriptions"}, 0, "", {}},
        // Search looks at every field, the password too, as Find with "All".
        {{"search", db_, "secret"}, 0, "Email Accounts/Work mail\n", {}},
        {{"search", db_, "line two"}, 0, "Email Accounts/Work mail\n", {}},
        {{"search", db_, "nothing like it"}, 0, "", {}},
        {{"edit", "-g", "-L", "30", "--expires", "never", db_, "Work mail"}, 0, "", {}},
        {{"show", "-a", "expires", db_, "Work mail"}, 0, "\n", {}},
        {{"mv", db_, "Work mail", "Misc Accounts"}, 0, "", {}},
        {{"ls", db_, "Email Accounts"}, 0, "", {}},
        {{"show", "-a", "group", db_, "Work mail"}, 0, "Misc Accounts\n", {}},
        {{"mkgroup", db_, "Banks"}, 0, "", {}},
        {{"mkgroup", db_, "banks"}, 1, "", "already a group with that name", {}},
        {{"add", "-u", "joe", db_, "Banks/Savings"}, 0, "", {}},
        {{"rm", db_, "Banks/Savings"}, 0, "", {}},
        {{"ls", db_, "Banks"}, 0, "", {}},
        {{"rmgroup", db_, "Banks"}, 0, "", {}},
        // A group with accounts goes only with -f, and its accounts with it.
        {{"rmgroup", db_, "Misc Accounts"}, 1, "", "give -f", {}},
        {{"rmgroup", "-f", db_, "Misc Accounts"}, 0, "", {}},
        {{"ls", db_}, 0, "Email Accounts\nWeb Discussion Boards\nWeb Subscriptions\n", {}},
        {{"show", db_, "Work mail"}, 4, "", "no account Work mail", {}},
    });
    // The generated password has the length asked for.
    runSteps({{{"add", "-g", "-L", "24", "--no-special", db_, "Email Accounts/Gen"}, 0, "", {}}});
    // The password is read back with -s; trimmed drops the newline before the 24 characters are
    // counted.
    const Result r = cli({"show", "-s", "-a", "password", db_, "Gen"});
    QCOMPARE(r.out.trimmed().size(), 24);
  }

  // Descriptions and groups holding '/', and names that fit more than one
  // account.
  void namingRule() {
    // "Mail/Work" first matches the description "Mail/Work" in Email Accounts, so it finds "one"
    // rather than Mail's "Work".
    runSteps({
        {{"add", "-u", "one", db_, "Email Accounts/Mail/Work"}, 0, "", {}},
        {{"mkgroup", db_, "Mail"}, 0, "", {}},
        {{"add", "-u", "two", db_, "Mail/Work"}, 0, "", {}},
        // The whole name as a description comes first ...
        {{"show", "-a", "id", db_, "Mail/Work"}, 0, "one\n", {}},
        // ... the account it hides is still reached by its group and name,
        // or by its description alone while that is unique.
        {{"show", "-a", "id", db_, "Email Accounts/Mail/Work"}, 0, "one\n", {}},
        {{"show", "-a", "id", db_, "Work"}, 0, "two\n", {}},
        {{"add", "-u", "three", db_, "Misc Accounts/Work"}, 0, "", {}},
        {{"show", db_, "Work"}, 1, "", "ambiguous", {}},
        {{"show", "-a", "id", db_, "Misc Accounts/Work"}, 0, "three\n", {}},
        // A group named with '/' holds its own accounts.
        {{"mkgroup", db_, "Web/Old"}, 0, "", {}},
        {{"add", "-u", "four", db_, "Web/Old/Forum"}, 0, "", {}},
        {{"show", "-a", "group", db_, "Forum"}, 0, "Web/Old\n", {}},
        // The same description twice in a group would make its name useless.
        {{"add", db_, "Misc Accounts/work"}, 1, "", "already an account", {}},
        {{"mv", db_, "Misc Accounts/Work", "Mail"}, 1, "", "already an account", {}},
        {{"add", db_, "Nowhere/Thing"}, 4, "", "no group", {}},
        {{"mv", db_, "Forum", "Nowhere"}, 4, "", "no group Nowhere", {}},
    });
    // Ambiguity names every candidate.
    const Result r = cli({"show", db_, "Work"});
    QVERIFY(r.err.contains("Mail/Work") && r.err.contains("Misc Accounts/Work"));
  }

  // Text the store cannot hold is refused with a message and nothing is
  // written; looking for it finds nothing.
  void textOutsideWindows1252() {
    // The hash taken before and after shows that the three refused writes left the file unchanged
    // byte for byte.
    const QByteArray before = fileHash(db_);
    runSteps({
        {{"add", db_, QString::fromUtf8("Email Accounts/日本")}, 1, "", "Windows-1252", {}},
        {{"add", "-u", QString::fromUtf8("名前"), db_, "Email Accounts/Plain"}, 1, "", "Windows-1252", {}},
        {{"mkgroup", db_, QString::fromUtf8("Ελληνικά")}, 1, "", "Windows-1252", {}},
        {{"show", db_, QString::fromUtf8("日本")}, 4, "", {}},
        {{"search", db_, QString::fromUtf8("日本")}, 0, "", {}},
        {{"ls", db_, "Email Accounts"}, 0, "", {}},
    });
    QCOMPARE(fileHash(db_), before);
    // Windows-1252 text beyond ASCII goes in and comes back.
    runSteps({
        {{"add", "-u", QString::fromUtf8("José"), db_, QString::fromUtf8("Email Accounts/Café €")}, 0, "", {}},
        {{"show", "-a", "id", db_, QString::fromUtf8("Café €")}, 0, QString::fromUtf8("José\n"), {}},
    });
  }

  void jsonParsesBack() {
    // The quotes in the notes and the password test JSON escaping, and the date given as
    // 03/15/2027 is expected back as 2027-03-15.
    runSteps({{{"add", "-p", "-u", "ann", "--url", "u", "--notes", "n\"q", "--expires", "03/15/2027", db_,
                "Email Accounts/Work mail"},
               0, "", {}, "master\npw\"1\n"}});
    const QJsonObject shown = json({"show", "--json", db_, "Work mail"}).object();
    QCOMPARE(shown.value("group").toString(), QString("Email Accounts"));
    QCOMPARE(shown.value("description").toString(), QString("Work mail"));
    QCOMPARE(shown.value("id").toString(), QString("ann"));
    QCOMPARE(shown.value("notes").toString(), QString("n\"q"));
    QCOMPARE(shown.value("expires").toString(), QString("2027-03-15"));
    QVERIFY(!shown.contains("password"));
    // With -s the password key appears, and its quote survives the round trip.
    QCOMPARE(json({"show", "--json", "-s", db_, "Work mail"}).object().value("password").toString(), QString("pw\"1"));

    const QJsonArray groups = json({"ls", "--json", db_}).array();
    QCOMPARE(groups.size(), 4);
    QCOMPARE(groups.at(0).toObject().value("group").toString(), QString("Email Accounts"));
    const QJsonArray accounts = json({"ls", "--json", db_, "Email Accounts"}).array();
    QCOMPARE(accounts.size(), 1);
    QCOMPARE(accounts.at(0).toObject().value("url").toString(), QString("u"));
    QVERIFY(!accounts.at(0).toObject().contains("password"));
    QCOMPARE(json({"ls", "--json", db_, "Misc Accounts"}).array().size(), 0);
    // "ann" occurs only in the ID field, and that is enough for search to find the account.
    const QJsonArray found = json({"search", "--json", db_, "ann"}).array();
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).toObject().value("description").toString(), QString("Work mail"));
  }

  // The master password: only from standard input; a wrong one, or none,
  // changes nothing; every attempt is logged as the program logs it, marked.
  void masterPasswordAndAccessLog() {
    // The empty line counts as a wrong password (exit 3), while no input at all is a failure of
    // its own (exit 1).
    const QByteArray before = fileHash(db_);
    runSteps({
        {{"mkgroup", db_, "New"}, 3, "", "wrong master password", "wrong\n"},
        {{"ls", db_}, 1, "", "standard input ended", ""},
        {{"ls", db_}, 3, "", "wrong master password", "\n"},
        {{"ls", home_.filePath("missing.pdb")}, 1, "", "no database file", {}},
    });
    QCOMPARE(fileHash(db_), before);
    // A CRLF line ending is accepted on the password line.
    runSteps({{{"ls", db_}, 0, {}, {}, "master\r\n"}});
    // The log uses CRLF. Only the two wrong passwords and the final success are logged (3 lines),
    // so the no-input attempt and the missing file leave no entry.
    const QStringList lines = QString::fromLatin1(fileBytes(AccessLog::FilePath())).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(" ... vault ... failed (command line)"));
    QVERIFY(lines[1].endsWith(" ... vault ... failed (command line)"));
    QVERIFY(lines[2].endsWith(" ... vault ... success (command line)"));
    // The program's own line keeps its form.
    QVERIFY(AccessLog::Line(0, "vault", true).endsWith(" ... vault ... success"));
    // Nothing was recorded as the program's current file.
    QCOMPARE(TDM::ReadAliasPath(), QString());
  }

  // On a terminal the passwords are typed without echo, and new ones twice.
  void passwordsOnATerminal() {
    // "\r" is Enter on a terminal. The typed password must not show in the output, which proves
    // echo was off.
    const Result listed = onTerminal({"ls", db_}, {{"Master password of vault: ", "master\r"}}, environment());
    QCOMPARE(listed.code, 0);
    QVERIFY2(listed.out.contains("Email Accounts") && !listed.out.contains("master"), qPrintable(listed.out));
    const QString path = home_.filePath("typed.pdb");
    const Result differ = onTerminal({"db-create", path},
                                     {{"New master password: ", "first\r"}, {"Once more: ", "second\r"}}, environment());
    // Mismatched entries fail with exit 1 and create no file.
    QCOMPARE(differ.code, 1);
    QVERIFY2(differ.out.contains("do not match") && !differ.out.contains("first") && !differ.out.contains("second"),
             qPrintable(differ.out));
    QVERIFY(!QFile::exists(path));
    const Result created = onTerminal({"db-create", path},
                                      {{"New master password: ", "typed-pw\r"}, {"Once more: ", "typed-pw\r"}}, environment());
    QCOMPARE(created.code, 0);
    QVERIFY(!created.out.contains("typed-pw"));
    // The created file then opens through a pipe with the typed password.
    QCOMPARE(cli({"ls", path}, "typed-pw\n").code, 0);
    QFile::remove(path);
  }

  // A database held by a running program (here this test, opening it as the
  // program does) is reported and left alone.
  void databaseInUse() {
    TDM dm;
    dm.DMCreate({db_});
    ConnectDatabase(dm.DB, "master");
    QVERIFY(dm.DB.Connected());
    // Raw bytes are compared after this connection closes, so neither the children nor this test's
    // own open may change the file.
    const QByteArray before = fileBytes(db_);
    runSteps({
        {{"ls", db_}, 5, "", "in use by another program", {}},
        {{"mkgroup", db_, "New"}, 5, "", "nothing was changed", {}},
        {{"add", "-p", db_, "Email Accounts/x"}, 5, "", "in use", "master\npw\n"},
    });
    dm.DB.Close();
    QCOMPARE(fileBytes(db_), before);
    // Once this connection closes, the file can be opened by the command line again.
    runSteps({{{"ls", db_, "Email Accounts"}, 0, "", {}}});
  }

  void clipClearsTheClipboard() {
    runSteps({
        {{"add", "-p", db_, "Email Accounts/Work mail"}, 0, "", {}, "master\nsecret1\n"},
        {{"add", db_, "Email Accounts/Empty"}, 0, "", {}},
        {{"clip", db_, "Empty", "1"}, 1, "", "has no password", {}},
        {{"clip", db_, "Nobody", "1"}, 4, "", "no account", {}},
    });
    QElapsedTimer timer;
    timer.start();
    // With a 1 s delay the command waits until it has cleared the clipboard, so the run lasts at
    // least 1000 ms.
    const Result r = cli({"clip", db_, "Work mail", "1"});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains("on the clipboard; it is cleared in 1 s") && r.err.contains("Clipboard cleared."),
             qPrintable(r.err));
    QVERIFY(timer.elapsed() >= 1000);
    QVERIFY(!r.out.contains("secret1") && !r.err.contains("secret1"));
    // Without SECONDS the delay comes from kh.ini.
    Settings::WriteInt("Options", "clipboard", 2);
    timer.restart();
    const Result fromSettings = cli({"clip", db_, "Work mail"});
    QCOMPARE(fromSettings.code, 0);
    QVERIFY2(fromSettings.err.contains("cleared in 2 s"), qPrintable(fromSettings.err));
    QVERIFY(timer.elapsed() >= 2000);
  }

  void generateFollowsTheGeneratorSettings() {
    struct Case {
      QStringList arguments;
      QString pattern;  // the whole password must match
    };
    const Case cases[] = {
        {{"generate"}, "[a-z0-9]{12}"},  // kh.ini below: length 12, lower case
        {{"generate", "-L", "20", "--case", "upper", "--no-numbers"}, "[A-Z]{20}"},
        {{"generate", "--no-letters", "--no-numbers", "--special"}, "[^A-Za-z0-9]{12}"},
        {{"generate", "--case", "mixed", "--length", "40"}, "[A-Za-z0-9]{40}"},
        {{"generate", "--words", "--pattern", "word-digit"}, "[a-z]+[0-8]"},
        {{"generate", "--words", "--pattern", "word-digit-word"}, "[a-z]+[0-8][a-z]+"},
        {{"generate", "--words", "--pattern", "word"}, "[a-z]+"},
    };
    // The defaults for a bare generate: length 12, and Case 0, which the first pattern expects to
    // give lower case.
    Settings::WriteInt("Generator", "Length", 12);
    Settings::WriteInt("Generator", "Case", 0);
    for (const Case& c : cases) {
      const Result r = cli(c.arguments, {});
      QCOMPARE(r.code, 0);
      // chopped(1) drops the trailing newline. The strength line goes to standard error, which is
      // matched on its own.
      const QString password = r.out.chopped(1);
      QVERIFY2(QRegularExpression("^" + c.pattern + "$").match(password).hasMatch(),
               qPrintable(c.arguments.join(' ') + ": " + password));
      QVERIFY2(QRegularExpression("^Strength: \\d+ bits \\((weak|fair|strong)\\)\n$").match(r.err).hasMatch(),
               qPrintable(r.err));
    }
    // A 16-character password with special characters is expected to rate above 64 bits and count
    // as strong.
    const QJsonObject o = json({"generate", "--json", "-L", "16", "--special"}).object();
    QCOMPARE(o.value("password").toString().size(), 16);
    QVERIFY(o.value("bits").toInt() > 64);
    QCOMPARE(o.value("strength").toString(), QString("strong"));
  }

  // estimate rates each line as the program rates a typed password.
  void estimateRatesEachLine() {
    struct Case {
      QString password, word;
    };
    const Case cases[] = {
        {"P@ssw0rd2024!", "weak"}, {"qwertyuiop", "weak"},  {"monkeymonkeymonkey", "weak"},
        {"Michael1985", "weak"},   {"12/25/1990", "weak"},  {"pw-credit-1", "fair"},
        {"", "weak"},              {"Nq7$kW2p!xZ9vR4t#mL8", "strong"}, {"G7m!pR2x#Lq9", "strong"},
    };
    QByteArray input;
    QStringList wanted;
    for (const Case& c : cases) {
      input += c.password.toUtf8() + (c.password == "qwertyuiop" ? "\r\n" : "\n");  // a CRLF line too
      // The expected bit counts come from the same Strength::Rate, so the test checks the line
      // format and that each line reaches it unchanged, not the numbers themselves.
      wanted << QString("%1 %2").arg(int(Strength::Rate(c.password).bits)).arg(c.word);
    }
    const Result r = cli({"estimate"}, input);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), wanted);
    QVERIFY(r.err.isEmpty());
    // No password in, nothing out; a line without its ending still counts.
    QCOMPARE(cli({"estimate"}, "").out, QString());
    QCOMPARE(cli({"estimate"}, "Nq7$kW2p!xZ9vR4t#mL8").out.endsWith(" strong\n"), true);
    // estimate takes no positional arguments, so a database path is a usage error.
    runSteps({{{"estimate", db_}, 2, "", "too many arguments", QByteArray()}});
  }

  // health lists what the file holds, worst first, in text and JSON, with
  // no password in either.
  void healthListsTheFile() {
    // day(-10) is ten days ago in ISO form, the form add's --expires accepts.
    auto day = [](int fromToday) { return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate); };
    runSteps({
        {{"add", "-p", db_, "Misc Accounts/Bank"}, 0, "", {}, "master\nP@ssw0rd2024!\n"},
        {{"add", "-p", db_, "Email Accounts/Home Mail"}, 0, "", {}, "master\nXk8#qL2v9Zp!Q7\n"},
        {{"add", "-p", db_, "Web Subscriptions/News"}, 0, "", {}, "master\nXk8#qL2v9Zp!Q7\n"},
        {{"add", db_, "Misc Accounts/Forum"}, 0, "", {}},
        {{"add", "-p", "--expires", day(5), db_, "Misc Accounts/Router"}, 0, "", {}, "master\nG7m!pR2x#Lq9vB\n"},
        {{"add", "-p", "--expires", day(-10), db_, "Misc Accounts/VPN"}, 0, "", {}, "master\na8Rc72Pe3jUa6Wf4\n"},
        {{"add", "-p", "--expires", day(20), db_, "Misc Accounts/Cloud"}, 0, "", {}, "master\nNq7$kW2p!xZ9vR\n"},
    });
    const Result r = cli({"health", db_});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Six of the seven accounts need attention; Cloud, expiring in 20 days, lies outside the
    // default 14-day window.
    QCOMPARE(lines.value(0), QString("Accounts needing attention: 6 of 7"));
    QCOMPARE(lines.value(1), QString("Empty: 1    Weak: 1    Reused: 2    Expired: 1    Expiring within 14 days: 1"));
    QStringList names;
    // Only the first two tab-separated columns, account and reason, are compared; the third holds
    // details.
    for (const QString& line : lines.mid(2)) names << line.section('\t', 0, 1);
    QCOMPARE(names, QStringList({"Misc Accounts/Forum\tEmpty", "Misc Accounts/Bank\tWeak",
                                 "Email Accounts/Home Mail\tReused", "Web Subscriptions/News\tReused",
                                 "Misc Accounts/VPN\tExpired", "Misc Accounts/Router\tExpiring"}));
    // Index 4 follows the two header lines, Forum and Bank, so it is Home Mail's Reused line,
    // which names the other account.
    QCOMPARE(lines.value(4).section('\t', 2), QString("also used by Web Subscriptions / News"));
    // A wider window takes in the account expiring in 20 days.
    const QStringList wide = cli({"health", "--days", "30", db_}).out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(wide.last().section('\t', 0, 1), QString("Misc Accounts/Cloud\tExpiring"));
    // The JSON list keeps the text order: index 1 is Bank, 2 is Home Mail, 4 is VPN.
    const QJsonObject o = json({"health", "--json", db_}).object();
    QCOMPARE(o.value("counts").toObject().value("attention").toInt(), 6);
    QCOMPARE(o.value("expiringDays").toInt(), 14);
    const QJsonArray list = o.value("accounts").toArray();
    QCOMPARE(list.size(), 6);
    QCOMPARE(list.at(1).toObject().value("account").toString(), QString("Bank"));
    QCOMPARE(list.at(1).toObject().value("rating").toString(), QString("weak"));
    QCOMPARE(list.at(2).toObject().value("reusedWith").toArray().at(0).toString(), QString("Web Subscriptions / News"));
    QCOMPARE(list.at(4).toObject().value("expires").toString(), day(-10));
    // No password may appear in the text output or in the serialized JSON.
    for (const char* password : {"P@ssw0rd2024!", "Xk8#qL2v9Zp!Q7", "G7m!pR2x#Lq9vB", "a8Rc72Pe3jUa6Wf4"})
      QVERIFY2(!r.out.contains(password) && !QJsonDocument(o).toJson().contains(password), password);
    // --days needs a whole number (exit 2), and health needs the right master password (exit 3 for
    // a wrong one).
    runSteps({
        {{"health", "--days", "soon", db_}, 2, "", "--days takes a whole number", {}},
        {{"health", db_}, 3, "", {}, "wrong\n"},
    });
  }

  void createDatabase() {
    const QString path = home_.filePath("new.pdb");
    QFile::remove(path);
    // "abc" is below the four-character minimum, "longer" creates the file, a second create on the
    // same path is refused, and a missing directory fails.
    runSteps({
        {{"db-create", path}, 1, "", "at least 4 characters", "abc\n"},
        {{"db-create", path}, 0, "", {}, "longer\n"},
        {{"db-create", path}, 1, "", "already a file", "other\n"},
        {{"ls", path}, 0, "", {}, "longer\n"},
        {{"db-create", "--samples", home_.filePath("no/such/dir.pdb")}, 1, "", "no directory", "longer\n"},
    });
    // The new file must have no read or write permission for group or others.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The refused "other" password still fails with exit 3, so the file kept "longer".
    runSteps({{{"ls", path}, 3, "", {}, "other\n"}});
    QFile::remove(path);
  }

  // keyhaven --help and --version answer without touching kh.ini, the
  // current file (the alias in the engine's configuration) or a running
  // copy; other options are usage errors.
  void keyhavenOptionsTouchNothing() {
    // The alias and kh.ini are written first so the same values can be compared after the runs.
    TDM::StoreAliasPath(db_);
    Settings::WriteBool("Options", "maximized", false);
    const QByteArray ini = fileBytes(Settings::FilePath());
    QProcess first;
    first.setProcessEnvironment(environment());
    // A running keyhaven holds the single-instance slot; probe is polled for up to 15 s until the
    // running copy answers, so the later runs meet it.
    first.start(QStringLiteral(KEYHAVEN_EXE), {});
    QVERIFY(first.waitForStarted());
    TSingleInstance probe(QStringLiteral("keyhaven"));
    QTRY_VERIFY_WITH_TIMEOUT(probe.AskFirstToComeForward(200), 15000);

    struct Case {
      QStringList arguments;
      int code;
      QString out;
      QString errHolds;
    };
    const Case cases[] = {
        {{"--version"}, 0, QStringLiteral("keyhaven " KH_VERSION "\n"), {}},
        {{"--help"}, 0, {}, {}},
        {{"-h", "other.pdb"}, 0, {}, {}},
        {{"--bogus"}, 2, "", "unknown option --bogus"},
        {{"-x", "other.pdb"}, 2, "", "Usage: keyhaven"},
    };
    for (const Case& c : cases) {
      const Result r = run(QStringLiteral(KEYHAVEN_EXE), c.arguments, {});
      QCOMPARE(r.code, c.code);
      if (!c.out.isNull()) QCOMPARE(r.out, c.out);
      // Each successful run prints either the usage text or the version line on standard output.
      if (c.code == 0) QVERIFY(r.out.contains("Usage: keyhaven") || r.out.startsWith("keyhaven "));
      if (!c.errHolds.isEmpty()) QVERIFY2(r.err.contains(c.errHolds), qPrintable(r.err));
    }
    // After the runs the alias, kh.ini and the running copy must all be unchanged.
    QCOMPARE(TDM::ReadAliasPath(), db_);
    QCOMPARE(fileBytes(Settings::FilePath()), ini);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
  }
};

// Builds only a QCoreApplication; everything that needs a display runs in the child processes
// under offscreen.
QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
