// Passwords typed or piped into keyhaven-cli. On a terminal they are asked
// for on standard error and read without echo; when standard input is not a
// terminal, each is the next line of it (a script pipes the master password
// as the first line and an account's password as the second). Never from the
// command line or the environment. Every buffer that held one is wiped.
#pragma once

#include <QString>

namespace SecretInput {

// Whether standard input is a terminal.
bool Interactive();

// The next secret. Raises ECliError (failure) when standard input ends
// before a line.
QString Read(const QString& prompt);

// A new secret: on a terminal asked twice, the two must match; otherwise
// one line.
QString ReadNew(const QString& prompt, const QString& again);

// Overwrites the characters and empties the string.
void Wipe(QString& secret) noexcept;

}  // namespace SecretInput
