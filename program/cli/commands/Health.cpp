// health DATABASE: every account whose password is empty, weak, reused,
// expired or expiring, worst first, as the program's Password Health lists
// them: the summary and the counts, then one line per account, tab
// separated: GROUP/DESCRIPTION, its problems, what is wrong. No password is
// printed.
#include <QDate>

#include "CommandSupport.h"
#include "Commands.h"
#include "../ExitCode.h"
#include "../Output.h"
#include "data/PasswordHealth.h"

namespace {

int run(const TArguments& a) {
  int days = Health::ExpiringDays();
  if (a.Has("days")) {
    bool ok = false;
    days = a.Value("days").toInt(&ok);
    if (!ok || days < 0 || days > Health::kMaxExpiringDays)
      throw ECliError(Exit::kUsage, QStringLiteral("health: --days takes a whole number from 0 to %1")
                                        .arg(Health::kMaxExpiringDays));
  }
  TVault vault(a.At(0));
  vault.Open();
  std::vector<Health::TAccount> accounts = Health::ReadAccounts(vault.Data());
  vault.Close();
  const Health::TReport report = Health::Check(accounts, QDate::currentDate(), days);
  if (a.Has("json")) {
    Output::Json(report.ToJson());
    return Exit::kDone;
  }
  Output::Line(report.SummaryText());
  Output::Line(report.CountsText());
  for (const Health::TEntry& e : report.entries)
    Output::Line(e.group + QLatin1Char('/') + e.description + QLatin1Char('\t') + e.ProblemText() +
                 QLatin1Char('\t') + e.Details());
  return Exit::kDone;
}

}  // namespace

const TCommand kHealthCommand{
    "health", "[--json] [--days N] DATABASE",
    "List the accounts whose password is empty, weak, reused, expired or expiring, worst first.",
    {{0, "json", nullptr, "print JSON"},
     {0, "days", "N", "the expiring window in days (default: kh.ini's, 14)"}},
    1, 1, run};
