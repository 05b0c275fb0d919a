// A password database as keyhaven-cli opens it: through the data module and
// the engine binding, as the program does. The file is opened exclusively
// under a session-only engine alias of its own (the program's current file,
// the alias "kh", is left alone); every attempt is written to the access log
// marked as coming from the command line. Accounts and groups are found by
// name here.
#pragma once

#include <QString>
#include <vector>

#include "data/DataModule.h"

struct TAccountRef {
  int groupId = 0;
  int passwordId = 0;
  QString group;
  QString description;
  QString Name() const { return group + QLatin1Char('/') + description; }
};

struct TGroupRef {
  int groupId = 0;
  QString name;
};

class TVault {
 public:
  // `path` must name an existing file (ECliError otherwise).
  explicit TVault(const QString& path);
  ~TVault();
  TVault(const TVault&) = delete;
  TVault& operator=(const TVault&) = delete;

  // Asks for the master password (SecretInput) and connects. Raises
  // ECliError: wrong password (3), in use by another program (5), other
  // failures (1).
  void Open();
  TDM& Data() noexcept { return dm_; }
  const QString& Path() const noexcept { return path_; }

  // An account named "DESCRIPTION" or "GROUP/DESCRIPTION":
  //  1. the whole name as a description, when exactly one account has it;
  //  2. otherwise the name split at a '/' into an existing group and a
  //     description in it (every '/' is tried, so groups and descriptions
  //     may hold '/' themselves), when exactly one account fits.
  // Names are first matched exactly; only when nothing matches exactly,
  // with letter case ignored. Raises ECliError: not found (4), or ambiguous
  // (1) naming the candidates.
  TAccountRef Account(const QString& name);
  // A group by name: exact, else with letter case ignored. Not found (4).
  TGroupRef Group(const QString& name);
  // The group and description of "GROUP/DESCRIPTION" for a new account:
  // the split whose group exists. Usage (2) without '/', not found (4),
  // ambiguous (1).
  std::pair<TGroupRef, QString> NewAccountName(const QString& name);
  // The accounts of a group whose description equals `description` (letter
  // case ignored, as the store compares).
  std::vector<TAccountRef> AccountsIn(int groupId, const QString& description);

  // Makes the group the current record of qryGroups and, with an account,
  // the account the current record of qryPasswords (the data module's
  // master-detail link and rules apply).
  void SelectGroup(int groupId);
  void SelectAccount(const TAccountRef& account);

  // The file was changed: its close counts for maintenance (and compacts
  // the file when that is due), as the program's close does.
  void MarkChanged() noexcept { changed_ = true; }
  // Disconnects (with the maintenance step after a change); never throws,
  // reports a failed compaction on standard error.
  void Close() noexcept;

 private:
  std::vector<TAccountRef> accountsWhere(const QString& condition, const QStringList& names,
                                         const QStringList& values);
  std::vector<TGroupRef> groupsNamed(const QString& name);
  void logAttempt(bool success);

  QString path_;
  QString password_;
  TDM dm_;
  bool changed_ = false;
};
