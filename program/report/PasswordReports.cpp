// The account report layouts, measured in millimetres from the left and top
// of their bands (or of the region that holds them).
#include "PasswordReports.h"

#include <QDate>

namespace {

// Every account joined to the name of its group, in the columns the layouts' fields are bound to;
// the inner join leaves out an account whose GroupID matches no group.
const QString kSelect = QStringLiteral(
    "SELECT Groups.Name, Passwords.Description, Passwords.ID, Passwords.Password, Passwords.ExpireDate, "
    "Passwords.AssignDate, Passwords.URL, Passwords.Notes FROM Groups INNER JOIN Passwords ON Groups.GroupID = "
    "Passwords.GroupID");
// Appended last, after any WHERE clause; sorting by group name first keeps each group's accounts
// together for the Name group break of both layouts, then by description within a group.
const QString kOrder = QStringLiteral(" ORDER BY Groups.Name,Passwords.Description");
const QString kDateFormat = QStringLiteral("mm/dd/yyyy");

// Letter size in millimetres; the two layouts differ only in margins (6.35 or 12.7 on top, bottom
// and right, 15.24 on the left for both).
void letterPage(TppReport& report, double top, double bottom, double left, double right) {
  TppPrinterSetup& p = report.printerSetup;
  p.paperName = QStringLiteral("Letter 8 1/2 x 11 in");
  p.paperWidth = 215.9;
  p.paperHeight = 279.401;
  p.marginTop = top;
  p.marginBottom = bottom;
  p.marginLeft = left;
  p.marginRight = right;
  p.documentName = QStringLiteral("Passwords");
}

// The title band of both layouts: the title and the print date.
void titleBand(TppReport& report, double height, double titleLeft, double dateTop) {
  // Both labels start empty and are filled by prepare() before printing, which finds them by the
  // names lblTitle and lblDate given here.
  report.title.height = height;
  report.title.add(ppLabel(QStringLiteral("lblTitle"), {}, titleLeft, 0.265, 126.736, 5.821, ppFont("Arial", 14)));
  report.title.add(ppLabel(QStringLiteral("lblDate"), {}, 156.369, dateTop, 29.633, 3.704, ppFont("Arial", 8)));
}

}  // namespace

// Both layouts are built once here and read the same pipeline over dm.DSReportPasswords.
TPasswordReports::TPasswordReports(TDM& dm) : DM(dm), ppRptPasswordsPipeline(&dm.DSReportPasswords) {
  buildFull();
  buildConcise();
}

// Example: groupId 7 gives the select, then " WHERE Passwords.GroupID = 7", then the ORDER BY
// clause.
QString TPasswordReports::CurrentGroupSQL(qint32 groupId) {
  return kSelect + QStringLiteral(" WHERE Passwords.GroupID = ") + QString::number(groupId) + kOrder;
}

// No WHERE clause: every account that has a group, in the same order.
QString TPasswordReports::AllGroupsSQL() { return kSelect + kOrder; }

void TPasswordReports::buildFull() {
  TppReport& r = ppRptPasswords;
  letterPage(r, 6.35, 6.35, 15.24, 6.35);
  r.pipeline = &ppRptPasswordsPipeline;
  titleBand(r, 6.615, 0.265, 1.323);

  r.group.breakField = QStringLiteral("Name");
  r.group.header.height = 7.144;
  auto name = ppDBText(QStringLiteral("dbName"), QStringLiteral("Name"), 0.794, 1.588, 0, 5.027,
                       ppFont("Arial", 12, Qt::black, true));
  name->autoSize = true;
  r.group.header.add(std::move(name));

  // Each account is a stretching region 27.252 high inside a growing 29.898-high detail band; the
  // separator line, 0.265 below the region's bottom, has the region as its shiftWith.
  r.detail.height = 29.898;
  r.detail.growing = true;
  TppElement& region = r.detail.add(ppRegion(QStringLiteral("rgnAccount"), 0, 0, 189.177, 27.252));
  region.stretch = true;
  auto line = ppLine(QStringLiteral("lnSeparator"), 0.529, 27.517, 187.061, 0.75);
  line->shiftWith = &region;
  r.detail.add(std::move(line));

  auto description = ppDBText(QStringLiteral("dbDescription"), QStringLiteral("Description"), 1.323, 2.117, 0, 4.233,
                              ppFont("Arial", 10, kppMaroon));
  description->autoSize = true;
  region.add(std::move(description));

  const TppFont labelFont = ppFont("Times New Roman", 9, kppNavy);
  const TppFont fieldFont = ppFont("Times New Roman", 9);
  // Labels are right-aligned and end at about 14.816, just before the field column at 16.14 (e.g.
  // lblID 10.583 + 4.233, lblPassword 1.587 + 13.229), so the colons line up.
  constexpr double h = 3.969;
  auto label = [&](const char* name, const char* caption, double left, double top, double width) {
    region.add(ppLabel(QString::fromLatin1(name), QString::fromLatin1(caption), left, top, width, h, labelFont,
                       TppAlignment::Right));
  };
  // Returns the added element so a caller can set its displayFormat, as the date fields below do.
  auto field = [&](const char* name, const char* data, double left, double top, double width) -> TppElement& {
    return region.add(ppDBText(QString::fromLatin1(name), QString::fromLatin1(data), left, top, width, h, fieldFont));
  };
  label("lblID", "ID:", 10.583, 8.202, 4.233);
  field("dbID", "ID", 16.14, 8.202, 123.296);
  label("lblPassword", "Password:", 1.587, 12.435, 13.229);
  field("dbPassword", "Password", 16.14, 12.435, 123.031);
  label("lblInternet", "Internet:", 3.969, 16.669, 10.848);
  field("dbURL", "URL", 16.14, 16.669, 126.207);
  label("lblNotes", "Notes:", 6.35, 20.902, 8.467);
  // Notes is a memo, the only element in this region that fieldElement marks to stretch.
  auto notes = ppDBMemo(QStringLiteral("dbNotes"), QStringLiteral("Notes"), 16.14, 20.902, 128.323, 4.498, fieldFont);
  notes->bottomOffset = 5.08;
  region.add(std::move(notes));
  // The dates form a right-hand column: the labels end at 154.252 and 154.253, just before the
  // fields at 155.046.
  label("lblAssigned", "Assigned:", 141.817, 7.673, 12.435);
  field("dbAssignDate", "AssignDate", 155.046, 7.673, 20.902).displayFormat = kDateFormat;
  label("lblExpires", "Expires:", 143.934, 12.7, 10.319);
  field("dbExpireDate", "ExpireDate", 155.046, 12.7, 20.902).displayFormat = kDateFormat;

  // The handler runs at print time, so title, date and page breaks follow Choices as they are
  // then; it captures this, so the object must stay in place while the report can print.
  r.BeforePrint = [this](TppReport&) { ppRptPasswordsBeforePrint(); };
}

void TPasswordReports::buildConcise() {
  TppReport& r = ppRptConcise;
  letterPage(r, 12.7, 12.7, 15.24, 12.7);
  r.pipeline = &ppRptPasswordsPipeline;
  titleBand(r, 7.144, 0.794, 1.588);
  r.pageHeader.visible = false;

  r.group.breakField = QStringLiteral("Name");
  r.group.header.height = 10.054;
  auto name = ppDBText(QStringLiteral("dbName"), QStringLiteral("Name"), 0.794, 0.529, 0, 5.027,
                       ppFont("Arial", 12, kppNavy, true));
  name->autoSize = true;
  r.group.header.add(std::move(name));
  const TppFont labelFont = ppFont("Times New Roman", 9, kppNavy);
  const TppFont fieldFont = ppFont("Times New Roman", 9);
  constexpr double h = 3.969;
  // Column headings as wide as the columns beneath them.
  r.group.header.add(ppLabel(QStringLiteral("lblColID"), QStringLiteral("ID"), 70.908, 6.085, 45.773, h, labelFont));
  r.group.header.add(
      ppLabel(QStringLiteral("lblColPassword"), QStringLiteral("Password"), 117.475, 6.085, 31.485, h, labelFont));
  r.group.header.add(
      ppLabel(QStringLiteral("lblColAssigned"), QStringLiteral("Assigned"), 149.754, 6.085, 16.669, h, labelFont));
  r.group.header.add(
      ppLabel(QStringLiteral("lblColExpires"), QStringLiteral("Expires"), 169.069, 6.085, 16.669, h, labelFont));
  r.group.footer.height = 2.381;

  // One 4.233-high line per account with no URL or notes; the description column, without a
  // heading, runs from 1.058 to 69.321, just before the ID column.
  r.detail.height = 4.233;
  r.detail.add(ppDBText(QStringLiteral("dbDescription"), QStringLiteral("Description"), 1.058, 0, 68.263, h, fieldFont));
  r.detail.add(ppDBText(QStringLiteral("dbID"), QStringLiteral("ID"), 70.644, 0, 45.773, h, fieldFont));
  r.detail.add(ppDBText(QStringLiteral("dbPassword"), QStringLiteral("Password"), 117.475, 0, 31.485, h, fieldFont));
  r.detail.add(ppDBText(QStringLiteral("dbAssignDate"), QStringLiteral("AssignDate"), 149.754, 0, 16.669, h, fieldFont))
      .displayFormat = kDateFormat;
  r.detail.add(ppDBText(QStringLiteral("dbExpireDate"), QStringLiteral("ExpireDate"), 168.805, 0, 16.669, h, fieldFont))
      .displayFormat = kDateFormat;

  r.BeforePrint = [this](TppReport&) { ppRptConciseBeforePrint(); };
}

// Called from each layout's BeforePrint with that layout's own labels. Example: printDate off and
// a title of only spaces trims to empty, so the title band is hidden; printDate on with no title
// shows the band with only the date.
void TPasswordReports::prepare(TppReport& report, TppElement& titleLabel, TppElement& dateLabel) {
  dateLabel.visible = Choices.printDate;
  dateLabel.caption = Choices.printDate ? ppFormatDate(QDate::currentDate(), kDateFormat) : QString();
  const QString title = Choices.title.trimmed();
  report.title.visible = Choices.printDate || !title.isEmpty();
  titleLabel.caption = title;
  report.group.newPage = Choices.oneGroupPerPage;
}

// The names match those given in titleBand, and TppReport::find searches the title band first.
void TPasswordReports::ppRptPasswordsBeforePrint() {
  prepare(ppRptPasswords, *ppRptPasswords.find(QStringLiteral("lblTitle")),
          *ppRptPasswords.find(QStringLiteral("lblDate")));
}

void TPasswordReports::ppRptConciseBeforePrint() {
  prepare(ppRptConcise, *ppRptConcise.find(QStringLiteral("lblTitle")), *ppRptConcise.find(QStringLiteral("lblDate")));
}
