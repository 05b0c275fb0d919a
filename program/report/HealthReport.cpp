// The health report's layout, in millimetres on a Letter page, in the fonts
// and colours of the account reports.
#include "HealthReport.h"

#include <QDate>

#include "ReportEngine.h"

namespace {

// Columns: account, group, problems, details (the details wrap).
constexpr double kAccountLeft = 1.058, kAccountWidth = 52;
// The column headings and the detail fields share these lefts and widths, so each heading stands
// over its column; each column begins a little after the previous one ends, e.g. account ends at
// 53.058 and group begins at 54.
constexpr double kGroupLeft = 54, kGroupWidth = 38;
constexpr double kProblemsLeft = 93, kProblemsWidth = 32;
constexpr double kDetailsLeft = 126, kDetailsWidth = 62;
// kLine is the height of every single-line label and field in the title, the headings and the
// detail band.
constexpr double kLine = 3.969;

// The section headings of the worst problems.
QString sectionTitle(const QString& worst) {
  // Any other value, including an unknown problem name, falls through to the last heading,
  // Expiring passwords.
  if (worst == QLatin1String("Empty")) return QStringLiteral("Empty passwords");
  if (worst == QLatin1String("Weak")) return QStringLiteral("Weak passwords");
  if (worst == QLatin1String("Reused")) return QStringLiteral("Reused passwords");
  if (worst == QLatin1String("Expired")) return QStringLiteral("Expired passwords");
  return QStringLiteral("Expiring passwords");
}

}  // namespace

// Rewinds to the first entry and answers whether there is one at all; with no entries it returns
// false.
bool THealthPipeline::First() {
  row_ = 0;
  return !report_.entries.empty();
}

// row_ never goes past entries.size(): with 2 entries, Next() moves 0 to 1 (true), then 1 to 2
// (false), and later calls stay at 2 and keep returning false.
bool THealthPipeline::Next() {
  if (row_ < report_.entries.size()) ++row_;
  return row_ < report_.entries.size();
}

// Past the last entry, and for any field name not listed, the answer is a null QVariant.
QVariant THealthPipeline::Value(const QString& fieldName) const {
  if (row_ >= report_.entries.size()) return {};
  const Health::TEntry& e = report_.entries[row_];
  if (fieldName == QLatin1String("Section")) return sectionTitle(e.Worst());
  if (fieldName == QLatin1String("Description")) return e.description;
  if (fieldName == QLatin1String("Group")) return e.group;
  if (fieldName == QLatin1String("Problems")) return e.ProblemText();
  if (fieldName == QLatin1String("Details")) return e.Details();
  return {};
}

// Data and the pipeline both refer to report, so it must outlive this object; the report's
// pipeline pointer is set to this object's own member, and a copy would point at the original's
// pipeline, so copying is deleted.
THealthReport::THealthReport(const Health::TReport& report) : Data(report), ppHealthPipeline(report) {
  TppReport& r = ppRptHealth;
  TppPrinterSetup& p = r.printerSetup;
  // Letter size in millimetres, with half-inch margins except 0.6 inch (15.24) on the left.
  p.paperName = QStringLiteral("Letter 8 1/2 x 11 in");
  p.paperWidth = 215.9;
  p.paperHeight = 279.401;
  p.marginTop = p.marginBottom = p.marginRight = 12.7;
  p.marginLeft = 15.24;
  p.documentName = QStringLiteral("Password Health");
  r.pipeline = &ppHealthPipeline;

  // Title, print date, the summary and the counts.
  r.title.height = 17;
  r.title.add(ppLabel(QStringLiteral("lblTitle"), QStringLiteral("Password Health"), 0.794, 0.265, 126.736, 5.821,
                      ppFont("Arial", 14)));
  r.title.add(ppLabel(QStringLiteral("lblDate"), ppFormatDate(report.today, QStringLiteral("mm/dd/yyyy")), 156.369,
                      1.588, 29.633, 3.704, ppFont("Arial", 8)));
  // The summary at 7.4 and the counts at 11.6 are each kLine high, so the counts end at 15.569,
  // inside the 17-high title band.
  r.title.add(ppLabel(QStringLiteral("lblSummary"), report.SummaryText(), 0.794, 7.4, 186, kLine,
                      ppFont("Times New Roman", 10, kppMaroon)));
  r.title.add(ppLabel(QStringLiteral("lblCounts"), report.CountsText(), 0.794, 11.6, 186, kLine,
                      ppFont("Times New Roman", 9, kppNavy)));

  // One section per worst problem, with the column headings.
  r.group.breakField = QStringLiteral("Section");
  // Sections break on the Section field, which Value() derives from each entry's worst problem;
  // the column headings at 6.085 sit under the 5.027-high section title.
  r.group.header.height = 10.054;
  auto section = ppDBText(QStringLiteral("dbSection"), QStringLiteral("Section"), 0.794, 0.529, 0, 5.027,
                          ppFont("Arial", 12, kppNavy, true));
  section->autoSize = true;
  r.group.header.add(std::move(section));
  const TppFont labelFont = ppFont("Times New Roman", 9, kppNavy);
  r.group.header.add(
      ppLabel(QStringLiteral("lblColAccount"), QStringLiteral("Account"), kAccountLeft, 6.085, kAccountWidth, kLine, labelFont));
  r.group.header.add(
      ppLabel(QStringLiteral("lblColGroup"), QStringLiteral("Group"), kGroupLeft, 6.085, kGroupWidth, kLine, labelFont));
  r.group.header.add(ppLabel(QStringLiteral("lblColProblems"), QStringLiteral("Problems"), kProblemsLeft, 6.085,
                             kProblemsWidth, kLine, labelFont));
  r.group.header.add(ppLabel(QStringLiteral("lblColDetails"), QStringLiteral("Details"), kDetailsLeft, 6.085,
                             kDetailsWidth, kLine, labelFont));
  r.group.footer.height = 2.381;

  // One account per line; long details wrap and the line grows.
  const TppFont fieldFont = ppFont("Times New Roman", 9);
  // The detail band is marked growing and the details column is a memo, which fieldElement marks
  // to stretch, so a long details text can make a line taller; the other columns are single-line
  // text.
  r.detail.height = 4.233;
  r.detail.growing = true;
  r.detail.add(ppDBText(QStringLiteral("dbDescription"), QStringLiteral("Description"), kAccountLeft, 0, kAccountWidth,
                        kLine, fieldFont));
  r.detail.add(ppDBText(QStringLiteral("dbGroup"), QStringLiteral("Group"), kGroupLeft, 0, kGroupWidth, kLine, fieldFont));
  r.detail.add(
      ppDBText(QStringLiteral("dbProblems"), QStringLiteral("Problems"), kProblemsLeft, 0, kProblemsWidth, kLine, fieldFont));
  r.detail.add(
      ppDBMemo(QStringLiteral("dbDetails"), QStringLiteral("Details"), kDetailsLeft, 0, kDetailsWidth, kLine, fieldFont));
}
