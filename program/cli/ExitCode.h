// keyhaven-cli's exit codes and the error that carries one to main().
#pragma once

#include <QString>
#include <stdexcept>

namespace Exit {
constexpr int kDone = 0;
constexpr int kFailure = 1;        // anything else that went wrong
constexpr int kUsage = 2;          // a command, option or argument that is not understood
constexpr int kWrongPassword = 3;  // the master password does not open the database
constexpr int kNotFound = 4;       // no such account or group
constexpr int kInUse = 5;          // another program (a running keyhaven) holds the database
}  // namespace Exit

// Ends the command with `code`; main() prints the message on standard error.
class ECliError : public std::runtime_error {
 public:
  ECliError(int code, const QString& message) : std::runtime_error(message.toStdString()), code_(code) {}
  int code() const noexcept { return code_; }
  QString message() const { return QString::fromUtf8(what()); }

 private:
  int code_;
};
