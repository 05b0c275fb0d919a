// Password health: every account whose password is empty, weak, used by
// other accounts too, expired, or expiring within a number of days, worst
// first, with the counts of each. The accounts come from the data module's
// qryHealth; the result holds no password, only what is wrong with each.
#pragma once

#include <QDate>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <vector>

#include "PasswordStrength.h"

class TDM;

namespace Health {

// One account as the check reads it. `password` is the only secret and is
// wiped by Check.
struct TAccount {
  int groupId = 0;
  QString group;
  int passwordId = 0;
  QString description;
  QString id;
  QString url;
  QString password;
  QDate expires;  // null: never expires
};

// The problems an account can have, in order of how bad they are.
enum TProblem : unsigned {
  hpEmpty = 1,
  hpWeak = 2,
  hpReused = 4,
  hpExpired = 8,
  hpExpiring = 16,
};

struct TEntry {
  int groupId = 0;
  QString group;
  int passwordId = 0;
  QString description;
  unsigned problems = 0;
  Strength::TRating rating;
  // The other accounts with the same password, as "Group / Description".
  QStringList reusedWith;
  QDate expires;
  // Days from today to the expiry date (0 today, negative when past).
  int daysLeft = 0;

  // The worst problem's name: "Empty", "Weak", "Reused", "Expired",
  // "Expiring".
  QString Worst() const;
  // All problem names, worst first, separated by ", ".
  QString ProblemText() const;
  // What is wrong in words: the bits of a weak password, the accounts that
  // share it, the expiry date and how far off it is.
  QString Details() const;
};

struct TCounts {
  int accounts = 0;  // accounts checked
  int attention = 0;  // accounts with any problem
  int empty = 0, weak = 0, reused = 0, expired = 0, expiring = 0;
};

struct TReport {
  std::vector<TEntry> entries;  // worst first
  TCounts counts;
  int expiringDays = 14;
  QDate today;

  // "Accounts needing attention: 3 of 12", then the count of each problem.
  QString SummaryText() const;
  QString CountsText() const;
  // The whole list as a JSON document (no passwords).
  QJsonDocument ToJson() const;
};

// Reads every account through the data module's qryHealth (opened and
// closed again): its group, the fields a password is judged by, and its
// expiry date.
std::vector<TAccount> ReadAccounts(TDM& dm);

// Judges the accounts on `today` with the expiring window of `expiringDays`
// (an expiry date after today and at most that many days ahead). Sorting:
// worst problem first, then more problems, then (weak ones) fewer bits,
// then sooner expiry, then group and description. Wipes the passwords it was given.
TReport Check(std::vector<TAccount>& accounts, const QDate& today, int expiringDays);

// The expiring window, "HealthOptions"/"expiringdays" in the settings file:
// 14 when absent or outside 0 to 365.
int ExpiringDays();
void SetExpiringDays(int days);
constexpr int kDefaultExpiringDays = 14;
constexpr int kMaxExpiringDays = 365;

}  // namespace Health
