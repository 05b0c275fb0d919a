// db-create DATABASE: a new password database, as the program's New makes
// one; the master password is asked twice on a terminal.
#include <QFileInfo>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../SecretInput.h"
#include "data/DatabaseFiles.h"

namespace {

// The shortest master password accepted; the message below spells the same number out, so both
// must change together.
constexpr int kMinimumLength = 4;

int run(const TArguments& a) {
  // Made absolute so the existence check, the directory check and the creation all use one
  // resolved path; the message still shows the path as typed.
  const QString path = QFileInfo(a.At(0)).absoluteFilePath();
  if (QFileInfo::exists(path))
    throw ECliError(Exit::kFailure, QStringLiteral("there is already a file %1; nothing was changed").arg(a.At(0)));
  if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
    throw ECliError(Exit::kFailure, QStringLiteral("no directory %1").arg(QFileInfo(path).absolutePath()));
  QString password = SecretInput::ReadNew(QStringLiteral("New master password: "), QStringLiteral("Once more: "));
  // Wipes the typed password on every exit, including the too-short throw and any throw from
  // CreateDatabaseFile.
  struct Wiper {
    QString& s;
    ~Wiper() { SecretInput::Wipe(s); }
  } wiper{password};
  // Checked after both entries are read; QString::size counts UTF-16 code units, not characters.
  if (password.size() < kMinimumLength)
    throw ECliError(Exit::kFailure,
                    QStringLiteral("The password must be at least 4 characters in length. Please try again!"));
  // With --samples the new file gets the four sample groups.
  CreateDatabaseFile(path, password, a.Has("samples"));
  return 0;
}

}  // namespace

const TCommand kCreateDatabaseCommand{"db-create",
                                      "[--samples] DATABASE",
                                      "Create a new password database.",
                                      {{0, "samples", nullptr, "with the four sample groups"}},
                                      1,
                                      1,
                                      run};
