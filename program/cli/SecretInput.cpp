#include "SecretInput.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ExitCode.h"
#include "data/DataSetSupport.h"

namespace SecretInput {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

// The terminal's settings while echo is off, restored on every way out,
// also by an interrupt.
struct termios savedTerminal;
volatile sig_atomic_t echoOff = 0;

void restoreTerminal() {
  if (echoOff) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff = 0;
  }
}

extern "C" void onInterrupt(int signal) {
  restoreTerminal();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// One line of standard input without its line end, read a byte at a time so
// that nothing after it is taken from the pipe. False at the end of input
// before any byte.
bool readLine(std::string& line) {
  line.clear();
  char c = 0;
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() < kMaxLine) line.push_back(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  c = 0;
  return any;
}

QString fromLine(std::string& line) {
  QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  keyhaven::data::wipe(line);
  return text;
}

}  // namespace

bool Interactive() { return ::isatty(STDIN_FILENO) == 1; }

QString Read(const QString& prompt) {
  std::string line;
  bool got = false;
  if (Interactive()) {
    // Echo goes off before the prompt shows, so nothing typed after it is
    // echoed.
    if (tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
      struct termios quiet = savedTerminal;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::signal(SIGINT, onInterrupt);
      ::signal(SIGTERM, onInterrupt);
      ::signal(SIGHUP, onInterrupt);
      echoOff = 1;
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    got = readLine(line);
    restoreTerminal();
    std::fputc('\n', stderr);
  } else {
    got = readLine(line);
  }
  if (!got) throw ECliError(Exit::kFailure, QStringLiteral("no password: standard input ended"));
  return fromLine(line);
}

QString ReadNew(const QString& prompt, const QString& again) {
  QString first = Read(prompt);
  if (!Interactive()) return first;
  QString second = Read(again);
  const bool same = first == second;
  Wipe(second);
  if (!same) {
    Wipe(first);
    throw ECliError(Exit::kFailure, QStringLiteral("Sorry, the passwords do not match. Please try again!"));
  }
  return first;
}

void Wipe(QString& secret) noexcept {
  secret.fill(QChar(u'\0'));
  secret.clear();
}

}  // namespace SecretInput
