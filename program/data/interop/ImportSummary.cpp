/*
 * Renders an ImportSummary as plain-text lines. Counts that are zero and lists that are empty are
 * left out, except the imported count and the closing line about changes, which always appear.
 */
#include "ImportSummary.h"

namespace interop {

namespace {

// For example, 1 gives "1 account" and 0 or 3 give "0 accounts" or "3 accounts".
QString accounts(int n) {
  return n == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(n);
}

}  // namespace

QString ImportSummary::Text() const {
  QStringList lines;
  lines.append(QStringLiteral("Imported from %1: %2").arg(format, source));
  lines.append(QStringLiteral("%1 imported.").arg(accounts(imported)));
  // For example, ["Mail","Web"] gives "Groups created: Mail, Web." and a single name drops the
  // "s".
  if (!groupsCreated.isEmpty())
    lines.append(QStringLiteral("Group%1 created: %2.")
                     .arg(groupsCreated.size() == 1 ? QString() : QStringLiteral("s"),
                          groupsCreated.join(QStringLiteral(", "))));
  if (duplicates > 0)
    lines.append(QStringLiteral("%1 skipped as duplicates (already in their group).").arg(accounts(duplicates)));
  // One line per kind, in the order the source first met it.
  for (const auto& [kind, count] : skippedByType)
    lines.append(QStringLiteral("%1 skipped by type: %2.")
                     .arg(count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count), kind));
  if (recycled > 0) lines.append(QStringLiteral("%1 in the recycle bin left out.").arg(accounts(recycled)));
  // One closing section always appears: either the line saying everything came in whole, or a
  // count followed by one indented line per account with its notes joined by "; ".
  if (changes.isEmpty()) {
    lines.append(QStringLiteral("Every account came in whole."));
  } else {
    lines.append(QStringLiteral("%1 lost or moved something:").arg(accounts(static_cast<int>(changes.size()))));
    for (const Change& c : changes) lines.append(QStringLiteral("  %1: %2").arg(c.account, c.what.join(QStringLiteral("; "))));
  }
  // The text always ends with a newline.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace interop
