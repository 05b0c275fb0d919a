// After a lock, and after Close Database, the process's own memory holds
// neither the master password nor any account password, in Windows-1252,
// UTF-8 or UTF-16. The test opens a real file through the prompt as a user
// does, shows its accounts and copies a password, then reads every readable
// mapping of /proc/self/mem.
//
// The secrets are kept masked (each byte XOR kMask) and unmasked only into
// the program's own strings, so the search itself never puts a plain copy
// in memory: candidate bytes are compared with the masked patterns.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "data/ProcessProtection.h"
#include "data/Settings.h"
#include "gui/EnterMasterPassword.h"
#include "gui/Main.h"
#include "gui/SecretClipboard.h"
#include "gui/controls/DBEditMove.h"

namespace {

constexpr unsigned char kMask = 0xA5;

// Windows-1252 bytes, masked. Only characters below 0x80 and from 0xA0 up,
// where Windows-1252 and Unicode agree.
struct Secret {
  const char* name;
  std::vector<unsigned char> masked;
};

Secret masked(const char* name, std::initializer_list<unsigned> ansi) {
  Secret s{name, {}};
  for (unsigned c : ansi) s.masked.push_back(static_cast<unsigned char>(c ^ kMask));
  return s;
}

// "Kéy§Wörd-7", "Pässwörd·Bank1", "Ümlaut°Mail22"
const Secret kMaster = masked("master password", {0x4B, 0xE9, 0x79, 0xA7, 0x57, 0xF6, 0x72, 0x64, 0x2D, 0x37});
const Secret kBank =
    masked("Bank password", {0x50, 0xE4, 0x73, 0x73, 0x77, 0xF6, 0x72, 0x64, 0xB7, 0x42, 0x61, 0x6E, 0x6B, 0x31});
const Secret kMail =
    masked("Mail password", {0xDC, 0x6D, 0x6C, 0x61, 0x75, 0x74, 0xB0, 0x4D, 0x61, 0x69, 0x6C, 0x32, 0x32});

// The program's string of a secret (what a user would type).
QString plain(const Secret& s) {
  QString text;
  for (unsigned char m : s.masked) text += QChar(static_cast<char16_t>(m ^ kMask));
  return text;
}

// The masked patterns of a secret in the three encodings.
std::vector<std::vector<unsigned char>> patterns(const Secret& s) {
  std::vector<unsigned char> utf8, utf16;
  for (unsigned char m : s.masked) {
    const unsigned c = m ^ kMask;
    if (c < 0x80) {
      utf8.push_back(static_cast<unsigned char>(c ^ kMask));
    } else {
      utf8.push_back(static_cast<unsigned char>((0xC0 | (c >> 6)) ^ kMask));
      utf8.push_back(static_cast<unsigned char>((0x80 | (c & 0x3F)) ^ kMask));
    }
    utf16.push_back(static_cast<unsigned char>(c ^ kMask));
    utf16.push_back(static_cast<unsigned char>(0 ^ kMask));
  }
  return {s.masked, utf8, utf16};
}

struct Counts {
  int ansi = 0, utf8 = 0, utf16 = 0;
  int total() const { return ansi + utf8 + utf16; }
};

// Counts the secret's occurrences in every readable mapping of the process.
// The read buffer is a mapping of its own, left out of the search and
// overwritten after each use.
Counts scan(const Secret& secret) {
  const auto pats = patterns(secret);
  constexpr size_t kChunk = 1 << 20;
  auto* buffer = static_cast<unsigned char*>(
      ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  const auto bufferStart = reinterpret_cast<uintptr_t>(buffer);
  Counts counts;
  int* tally[] = {&counts.ansi, &counts.utf8, &counts.utf16};
  FILE* maps = std::fopen("/proc/self/maps", "r");
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  char line[512];
  while (maps && mem >= 0 && std::fgets(line, sizeof line, maps)) {
    unsigned long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
    if (std::strstr(line, "[vvar]") || std::strstr(line, "[vsyscall]") || from == bufferStart) continue;
    const size_t overlap = 64;
    for (unsigned long at = from; at < to;) {
      const size_t want = std::min<unsigned long>(kChunk, to - at);
      const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
      if (got <= 0) break;
      const size_t n = static_cast<size_t>(got);
      for (size_t k = 0; k < pats.size(); ++k) {
        const auto& p = pats[k];
        for (size_t i = 0; i + p.size() <= n; ++i) {
          size_t j = 0;
          while (j < p.size() && (buffer[i + j] ^ kMask) == p[j]) ++j;
          // Occurrences crossing into the overlap are counted by the next chunk.
          if (j == p.size() && (i < n - overlap || at + n == to)) ++*tally[k];
        }
      }
      explicit_bzero(buffer, n);
      at += n > overlap && at + n < to ? n - overlap : n;
    }
  }
  if (mem >= 0) ::close(mem);
  if (maps) std::fclose(maps);
  ::munmap(buffer, kChunk);
  return counts;
}

class TrayMain : public TfrmMain {
 public:
  using TfrmMain::TfrmMain;
  bool TrayAvailable() const override { return true; }
};

}  // namespace

class LockMemoryTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;

  void typeIntoPrompt(TfrmMain& w, const Secret& secret) {
    TfrmEnterMasterPassword* prompt = w.Prompt();
    QVERIFY(prompt && prompt->isVisible());
    // Key by key as a user types; QTest's own typing knows ASCII only.
    prompt->txtPassword->setFocus();
    prompt->txtPassword->clear();
    for (QChar c : plain(secret))
      QTest::sendKeyEvent(QTest::Click, prompt->txtPassword, Qt::Key(c.toUpper().unicode()), QString(c),
                          Qt::NoModifier);
    QTest::keyClick(prompt->txtPassword, Qt::Key_Return);
  }

  // Lets deferred deletions and queued work finish.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  // Logs the counts of each secret and answers their sum.
  static int report(const char* when) {
    int sum = 0;
    for (const Secret* s : {&kMaster, &kBank, &kMail}) {
      const Counts c = scan(*s);
      qInfo("%-28s %-16s ANSI %d, UTF-8 %d, UTF-16 %d", when, s->name, c.ansi, c.utf8, c.utf16);
      sum += c.total();
    }
    return sum;
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
  }

  void noPasswordStaysInMemoryAfterLockAndClose() {
    const QString file = root_.filePath("accounts.pdb");
    CreateDatabaseFile(file, plain(kMaster), true);
    TDM::StoreAliasPath(file);
    // The accounts' passwords are shown as typed.
    Settings::WriteLockTriggers({0, false, false});
    TDM dm;
    {
      TrayMain w(dm);
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      QTimer::singleShot(0, &w, [&] { typeIntoPrompt(w, kMaster); });
      w.ShowPrompt();
      QVERIFY(w.DatabaseOpen());
      dm.StoreSelectedGroup("Misc Accounts");
      for (const Secret* s : {&kBank, &kMail}) {
        dm.qryPasswords.Append();
        dm.qryPasswords.FieldByName("Description").setAsString(QString::fromLatin1(s->name).section(' ', 0, 0));
        dm.qryPasswords.FieldByName("Password").setAsString(plain(*s));
        dm.qryPasswords.Post();
      }
      // Each account shown, the last one's password copied.
      for (const char* d : {"Bank", "Mail"}) {
        QVERIFY(dm.qryPasswords.Locate("Description", QString::fromLatin1(d)));
        settle();
      }
      SecretClipboard::Copy(w.txtPassword->text());
      settle();
      const int before = report("open, accounts shown:");
      QVERIFY(before > 0);

      w.mnuFileLock->trigger();
      QVERIFY(w.Locked());
      settle();
      QCOMPARE(report("after lock:"), 0);

      // Unlocked, shown again, then closed.
      typeIntoPrompt(w, kMaster);
      QVERIFY(w.DatabaseOpen());
      QCOMPARE(dm.qryPasswords.FieldByName("Description").AsString(), QString("Mail"));
      settle();
      QVERIFY(report("unlocked:") > 0);
      w.mnuFileCloseDatabase->trigger();
      QVERIFY(!w.DatabaseOpen());
      settle();
      QCOMPARE(report("after Close Database:"), 0);
      w.close();
    }
  }
};

int main(int argc, char* argv[]) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/keyhaven-session-bus", 1);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/keyhaven-system-bus", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  LockMemoryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "lock_memory_test.moc"
