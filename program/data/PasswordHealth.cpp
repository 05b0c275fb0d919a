// The health check: rates every account's password once, finds the ones
// that share a password, and reads the expiry dates against today.
#include "PasswordHealth.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <bit>
#include <limits>
#include <tuple>

#include "DataModule.h"
#include "Settings.h"

namespace Health {

namespace {

// The settings section and key that hold the expiring window.
const QString kSection = QStringLiteral("HealthOptions");
const QString kKey = QStringLiteral("expiringdays");
// The date format used only by Details. ToJson writes ISO dates.
const QString kDateFormat = QStringLiteral("MM/dd/yyyy");

struct TProblemName {
  TProblem problem;
  const char* name;
};
// Listed in bit order, worst first, so Worst, ProblemText and ToJson all name the problems from
// worst to least.
constexpr TProblemName kProblems[] = {
    {hpEmpty, "Empty"}, {hpWeak, "Weak"}, {hpReused, "Reused"}, {hpExpired, "Expired"}, {hpExpiring, "Expiring"}};

// The rank of the worst problem: 0 for an empty password, 4 for one that is
// only expiring.
int worstRank(unsigned problems) { return std::countr_zero(problems); }

// Gives "1 day", "3 days" and also "0 days".
QString plural(int n, const char* one, const char* many) {
  return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(n == 1 ? one : many);
}

// Overwrites the characters with zeros before emptying the string.
void wipe(QString& secret) {
  secret.fill(QChar(0));
  secret.clear();
}

}  // namespace

// Returns the first problem set in kProblems order, or an empty string when there is none.
QString TEntry::Worst() const {
  for (const auto& p : kProblems)
    if (problems & p.problem) return QString::fromLatin1(p.name);
  return {};
}

QString TEntry::ProblemText() const {
  QStringList names;
  for (const auto& p : kProblems)
    if (problems & p.problem) names << QString::fromLatin1(p.name);
  return names.join(QStringLiteral(", "));
}

QString TEntry::Details() const {
  QStringList parts;
  if (problems & hpEmpty) parts << QStringLiteral("no password");
  // Bits are truncated to an integer, so 39.8 shows as "39 bits".
  if (problems & hpWeak) parts << QStringLiteral("%1 bits").arg(static_cast<int>(rating.bits));
  if (problems & hpReused) parts << QStringLiteral("also used by ") + reusedWith.join(QStringLiteral(", "));
  // A daysLeft of 0 reads "expired today". A daysLeft of -3 reads "(3 days ago)", using the
  // negated count.
  if (problems & hpExpired)
    parts << (daysLeft == 0 ? QStringLiteral("expired today (%1)").arg(expires.toString(kDateFormat))
                            : QStringLiteral("expired %1 (%2 ago)")
                                  .arg(expires.toString(kDateFormat), plural(-daysLeft, "day", "days")));
  // A daysLeft of 5 reads "(in 5 days)".
  if (problems & hpExpiring)
    parts << QStringLiteral("expires %1 (in %2)").arg(expires.toString(kDateFormat), plural(daysLeft, "day", "days"));
  return parts.join(QStringLiteral("; "));
}

QString TReport::SummaryText() const {
  return QStringLiteral("Accounts needing attention: %1 of %2").arg(counts.attention).arg(counts.accounts);
}

QString TReport::CountsText() const {
  return QStringLiteral("Empty: %1    Weak: %2    Reused: %3    Expired: %4    Expiring within %5: %6")
      .arg(counts.empty)
      .arg(counts.weak)
      .arg(counts.reused)
      .arg(counts.expired)
      .arg(plural(expiringDays, "day", "days"))
      .arg(counts.expiring);
}

QJsonDocument TReport::ToJson() const {
  QJsonArray list;
  for (const TEntry& e : entries) {
    QJsonArray problems;
    for (const auto& p : kProblems)
      if (e.problems & p.problem) problems.append(QString::fromLatin1(p.name).toLower());
    QJsonObject o{{"group", e.group},
                  {"account", e.description},
                  {"problems", problems},
                  {"details", e.Details()}};
    // An empty password was never rated, so its bits and rating are left out.
    if (!(e.problems & hpEmpty)) {
      o.insert("bits", static_cast<int>(e.rating.bits));
      o.insert("rating", e.rating.word);
    }
    if (e.problems & hpReused) o.insert("reusedWith", QJsonArray::fromStringList(e.reusedWith));
    if (e.expires.isValid()) o.insert("expires", e.expires.toString(Qt::ISODate));
    list.append(o);
  }
  QJsonObject counts{{"accounts", this->counts.accounts}, {"attention", this->counts.attention},
                     {"empty", this->counts.empty},       {"weak", this->counts.weak},
                     {"reused", this->counts.reused},     {"expired", this->counts.expired},
                     {"expiring", this->counts.expiring}};
  QJsonObject root{{"date", today.toString(Qt::ISODate)},
                   {"expiringDays", expiringDays},
                   {"counts", counts},
                   {"accounts", list}};
  return QJsonDocument(root);
}

std::vector<TAccount> ReadAccounts(TDM& dm) {
  TQuery& q = dm.qryHealth;
  // Closing before opening makes the query read the current data.
  q.Close();
  q.Open();
  std::vector<TAccount> out;
  try {
    const int rows = q.RecordCount();
    out.reserve(static_cast<std::size_t>(rows));
    // The fields are looked up once. Each row is then read by index through ValueAt, without
    // moving a cursor.
    TField& groupId = q.FieldByName(QStringLiteral("GroupID"));
    TField& group = q.FieldByName(QStringLiteral("Name"));
    TField& passwordId = q.FieldByName(QStringLiteral("PasswordID"));
    TField& description = q.FieldByName(QStringLiteral("Description"));
    TField& id = q.FieldByName(QStringLiteral("ID"));
    TField& password = q.FieldByName(QStringLiteral("Password"));
    TField& url = q.FieldByName(QStringLiteral("URL"));
    TField& expires = q.FieldByName(QStringLiteral("ExpireDate"));
    for (int r = 0; r < rows; ++r) {
      TAccount a;
      a.groupId = q.ValueAt(r, groupId).toInt();
      a.group = q.ValueAt(r, group).toString();
      a.passwordId = q.ValueAt(r, passwordId).toInt();
      a.description = q.ValueAt(r, description).toString();
      a.id = q.ValueAt(r, id).toString();
      a.password = q.ValueAt(r, password).toString();
      a.url = q.ValueAt(r, url).toString();
      const QVariant date = q.ValueAt(r, expires);
      // A null or invalid date leaves expires null, which means the account never expires.
      if (date.isValid() && !date.isNull()) a.expires = date.toDateTime().date();
      out.push_back(std::move(a));
    }
  } catch (...) {
    q.Close();
    for (TAccount& a : out) wipe(a.password);
    throw;
  }
  q.Close();
  return out;
}

TReport Check(std::vector<TAccount>& accounts, const QDate& today, int expiringDays) {
  TReport report;
  report.today = today;
  report.expiringDays = expiringDays;
  report.counts.accounts = static_cast<int>(accounts.size());

  // Accounts sharing one password, by the password (exact, case counts).
  QHash<QString, std::vector<std::size_t>> byPassword;
  for (std::size_t i = 0; i < accounts.size(); ++i)
    if (!accounts[i].password.trimmed().isEmpty()) byPassword[accounts[i].password].push_back(i);

  for (std::size_t i = 0; i < accounts.size(); ++i) {
    TAccount& a = accounts[i];
    TEntry e;
    e.groupId = a.groupId;
    e.group = a.group;
    e.passwordId = a.passwordId;
    e.description = a.description;
    e.expires = a.expires;
    if (a.password.trimmed().isEmpty()) {
      e.problems |= hpEmpty;
    } else {
      // The account's own fields are passed as context, so a password built from them rates lower.
      e.rating = Strength::Rate(a.password, {a.description, a.id, a.url, a.group});
      // Below 40 bits is weak, the same threshold at which Word says "weak".
      if (e.rating.bits < 40) e.problems |= hpWeak;
      for (std::size_t other : byPassword.value(a.password))
        if (other != i) e.reusedWith << accounts[other].group + QStringLiteral(" / ") + accounts[other].description;
      if (!e.reusedWith.isEmpty()) e.problems |= hpReused;
    }
    if (a.expires.isValid()) {
      // A daysLeft of 0 or less is expired. With expiringDays 14, a daysLeft of 14 is expiring and
      // 15 is neither. With a window of 0, nothing is expiring.
      e.daysLeft = static_cast<int>(today.daysTo(a.expires));
      if (e.daysLeft <= 0) e.problems |= hpExpired;
      else if (e.daysLeft <= expiringDays) e.problems |= hpExpiring;
    }
    // Accounts with no problem appear only in counts.accounts, not in entries.
    if (e.problems == 0) continue;
    TCounts& c = report.counts;
    ++c.attention;
    // Each comparison adds 1 when its bit is set.
    c.empty += (e.problems & hpEmpty) != 0;
    c.weak += (e.problems & hpWeak) != 0;
    c.reused += (e.problems & hpReused) != 0;
    c.expired += (e.problems & hpExpired) != 0;
    c.expiring += (e.problems & hpExpiring) != 0;
    report.entries.push_back(std::move(e));
  }
  // Clears the grouping and the passwords before sorting, so nothing secret remains once the
  // report is returned.
  byPassword.clear();
  for (TAccount& a : accounts) wipe(a.password);

  // Sorts ascending on the tuple. Empty comes before weak, and -popcount puts Weak+Reused before
  // Weak alone. Only weak-ranked entries compare bits, fewest first. A missing expiry uses the
  // maximum day so it sorts last.
  auto key = [](const TEntry& e) {
    const int rank = worstRank(e.problems);
    return std::tuple(rank, -std::popcount(e.problems), rank == worstRank(hpWeak) ? e.rating.bits : 0.0,
                      e.expires.isValid() ? e.expires.toJulianDay() : std::numeric_limits<qint64>::max());
  };
  // Equal keys fall back to a case-insensitive comparison of group, then of description. The
  // stable sort keeps read order for entries that tie on all of these.
  std::stable_sort(report.entries.begin(), report.entries.end(), [&](const TEntry& a, const TEntry& b) {
    const auto ka = key(a), kb = key(b);
    if (ka != kb) return ka < kb;
    const int g = a.group.compare(b.group, Qt::CaseInsensitive);
    if (g != 0) return g < 0;
    return a.description.compare(b.description, Qt::CaseInsensitive) < 0;
  });
  return report;
}

int ExpiringDays() {
  const int days = Settings::ReadInt(kSection, kKey, kDefaultExpiringDays);
  // A stored 400 or -1 reads as 14.
  return days >= 0 && days <= kMaxExpiringDays ? days : kDefaultExpiringDays;
}

// Writing clamps instead: 400 is stored as 365 and -1 as 0.
void SetExpiringDays(int days) { Settings::WriteInt(kSection, kKey, std::clamp(days, 0, kMaxExpiringDays)); }

}  // namespace Health
