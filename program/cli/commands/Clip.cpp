// clip DATABASE ACCOUNT [SECONDS]: the account's password on the clipboard
// as a secret (clipboard managers do not keep it), cleared after SECONDS
// (default: "clipboard" in kh.ini, as the program) if it is still there.
// The database is closed before the wait; the command ends when the
// clipboard is cleared, when something else replaces it, or on an
// interrupt (which clears it too).
#include <signal.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../Output.h"
#include "../SecretInput.h"
#include "data/ClipboardSecret.h"

namespace {

volatile sig_atomic_t interrupted = 0;
extern "C" void onSignal(int) { interrupted = 1; }

int seconds(const TArguments& a) {
  if (a.Count() < 3) return ClipboardSecret::ClearDelaySeconds();
  bool ok = false;
  const int value = a.At(2).toInt(&ok);
  if (!ok || value < 0 || value > ClipboardSecret::kMaxSeconds)
    throw ECliError(Exit::kUsage, QStringLiteral("clip: SECONDS is a number from 0 to %1").arg(ClipboardSecret::kMaxSeconds));
  return value;
}

int run(const TArguments& a) {
  const int delay = seconds(a);
  QString password;
  QString name;
  {
    TVault vault(a.At(0));
    vault.Open();
    const TAccountRef account = vault.Account(a.At(1));
    name = account.Name();
    password = ReadAccount(vault, account).password;
  }
  if (password.isEmpty()) throw ECliError(Exit::kFailure, QStringLiteral("the account %1 has no password").arg(name));
  const QByteArray fingerprint = ClipboardSecret::Fingerprint(password);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(ClipboardSecret::MakeMimeData(password));
  SecretInput::Wipe(password);
  const auto held = [&] { return ClipboardSecret::Fingerprint(clipboard->text()) == fingerprint; };
  if (!held()) throw ECliError(Exit::kFailure, QStringLiteral("the clipboard did not take the password"));
  Output::Note(delay > 0 ? QStringLiteral("The password of %1 is on the clipboard; it is cleared in %2 s.").arg(name).arg(delay)
                         : QStringLiteral("The password of %1 is on the clipboard until it is replaced.").arg(name));

  const auto clearAndQuit = [&] {
    if (held()) {
      clipboard->clear();
      Output::Note(QStringLiteral("Clipboard cleared."));
    }
    QCoreApplication::quit();
  };
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, clearAndQuit);
  if (delay > 0) timer.start(delay * 1000);
  // Something else on the clipboard: nothing left to clear.
  QObject::connect(clipboard, &QClipboard::dataChanged, [&] {
    if (!held()) QCoreApplication::quit();
  });
  ::signal(SIGINT, onSignal);
  ::signal(SIGTERM, onSignal);
  ::signal(SIGHUP, onSignal);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (interrupted) clearAndQuit();
  });
  poll.start(100);
  QCoreApplication::exec();
  return 0;
}

}  // namespace

const TCommand kClipCommand{"clip",
                            "DATABASE ACCOUNT [SECONDS]",
                            "Copy an account's password to the clipboard and clear it after SECONDS (0: only "
                            "when replaced; default from kh.ini).",
                            {},
                            2,
                            3,
                            run,
                            true};
