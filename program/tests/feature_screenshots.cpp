// Grabs the generator, find, expired-accounts and password health windows,
// filled from sample databases, and the first page of the health report,
// into PNG files:
//
//   feature_screenshots <directory>
//
// Run offscreen (QT_QPA_PLATFORM=offscreen) or under xvfb-run.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "feature_fixture.h"
#include "gui/Expired.h"
#include "gui/Find.h"
#include "gui/Generate.h"
#include "gui/Health.h"
#include "report/HealthReport.h"
#include "report/ReportEngine.h"

namespace {

// Shows the window and runs pending events so it is laid out and painted before grab() copies it.
// It prints "wrote" or "FAILED" with the path and returns whether the PNG was saved, so callers
// can fold the results together with &=.
bool save(QWidget& window, const QString& path) {
  window.show();
  QCoreApplication::processEvents();
  const bool ok = window.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// Builds the field map for one account whose ExpireDate is midnight `days` from today. A negative
// count puts the date in the past, so expires(-40) is forty days ago. ID is set only when one is
// given.
QVariantMap expires(int days, const QString& id = {}) {
  QVariantMap fields{{"ExpireDate", QDateTime(QDate::currentDate().addDays(days), QTime(0, 0))}};
  if (!id.isEmpty()) fields["ID"] = id;
  return fields;
}

// A null `text` leaves Password out of the map altogether, which makes an account with no
// password. ExpireDate is added only when a day count is given, counted from today as in
// expires().
QVariantMap password(const char* text, std::optional<int> expiresInDays = {}) {
  QVariantMap fields;
  if (text) fields["Password"] = QString::fromLatin1(text);
  if (expiresInDays) fields["ExpireDate"] = QDateTime(QDate::currentDate().addDays(*expiresInDays), QTime(0, 0));
  return fields;
}

// The first page of a report at 80 dots per inch on white.
bool savePage(const TppDocument& document, const QString& path) {
  // 80 dots per inch over 25.4 mm per inch is about 3.15 dots per millimetre, and the page sizes
  // are scaled by it. A 210-unit width, for example, becomes qRound(661.4) = 661 pixels.
  const double dotsPerMm = 80 / 25.4;
  const TppPage& page = document.pages.at(0);
  QImage image(qRound(page.width * dotsPerMm), qRound(page.height * dotsPerMm), QImage::Format_RGB32);
  // 3.1496 dots per mm times 1000 rounds to 3150 dots per metre, so the saved PNG records 80 dpi.
  image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
  image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
  // A Format_RGB32 image starts uninitialised, so it is filled white before painting.
  image.fill(Qt::white);
  {
    // The painter lives in its own block so it has finished with the image before save() reads it.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    RenderPage(painter, page);
  }
  const bool ok = image.save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// Accounts with every kind of health problem, and the window and report.
bool saveHealth(const QString& out) {
  // Uses its own fixture, apart from the one in main(). The data includes two accounts sharing one
  // password, an account with none, and expiry dates already past, close ahead and further out.
  FeatureFixture fx;
  fx.AddAccount("Email Accounts", "Home Mail", password("Xk8#qL2v9Zp!Q7"));
  fx.AddAccount("Email Accounts", "Work Mail", password("Summer2023!", 9));
  fx.AddAccount("Misc Accounts", "Bank of Springfield", password("P@ssw0rd2024!"));
  fx.AddAccount("Misc Accounts", "Library Card", password(nullptr));
  fx.AddAccount("Misc Accounts", "Home Router", password("G7m!pR2x#Lq9vB", 5));
  fx.AddAccount("Misc Accounts", "Power Company", password("amber.Sailboat.9.Lantern", 40));
  fx.AddAccount("Web Discussion Boards", "Banking Forum", password("Xk8#qL2v9Zp!Q7"));
  fx.AddAccount("Web Subscriptions", "Daily News", password("a8Rc72Pe3jUa6Wf4", -12));
  fx.AddAccount("Web Subscriptions", "Video Club", password("letmein2024", -3));
  fx.mainWindow.show();
  // The accounts are checked against today, with Health::ExpiringDays() passed as the third
  // argument.
  std::vector<Health::TAccount> accounts = Health::ReadAccounts(*fx.dm);
  Health::TReport report = Health::Check(accounts, QDate::currentDate(), Health::ExpiringDays());
  bool ok = true;
  {
    // The dialog is scoped so it is destroyed before the report is laid out.
    TfrmHealth dialog(*fx.dm, &fx.mainWindow, report);
    ok &= save(dialog, out + "/TfrmHealth.png");
  }
  THealthReport layout(report);
  ok &= savePage(ProduceReport(layout.ppRptHealth), out + "/report-health.png");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // With no argument the PNGs go to docs/screenshots; mkpath creates the directory if it is
  // missing.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
  QDir().mkpath(out);
  QTemporaryDir root;
  // The root is set before any FeatureFixture is made, including the one inside saveHealth.
  FeatureFixture::UseRoot(root);
  bool ok = saveHealth(out);
  // A second sample database, with expiry dates only, for the generator, find and expired windows.
  FeatureFixture fx;
  fx.AddAccount("Email Accounts", "Home Mail", expires(-40, "me@bank-mail.example"));
  fx.AddAccount("Email Accounts", "Work Mail", expires(30));
  fx.AddAccount("Misc Accounts", "Bank of Springfield", expires(-12, "jsmith"));
  fx.AddAccount("Misc Accounts", "Library Card", expires(-3));
  fx.AddAccount("Web Discussion Boards", "Banking Forum", expires(-3));
  fx.AddAccount("Web Subscriptions", "Daily News", expires(0, "reader"));
  fx.AddAccount("Web Subscriptions", "Video Club", expires(0));
  fx.mainWindow.show();

  {
    // Selects a group and its first account, so the generator opens on an account.
    fx.SelectGroup("Misc Accounts");
    fx.dm->qryPasswords.First();
    TfrmGenerate dialog(*fx.dm, &fx.mainWindow);
    dialog.show();
    // Fills the box with a random password before the grab.
    dialog.cmdHardClick();
    ok &= save(dialog, out + "/TfrmGenerate.png");
  }
  {
    TfrmFind dialog(*fx.dm, &fx.mainWindow);
    dialog.show();
    dialog.txtFind->setText("bank");
    dialog.cmdFindClick();
    ok &= save(dialog, out + "/TfrmFind.png");
  }
  {
    // qryExpired is opened before the dialog is built from it.
    fx.dm->qryExpired.Open();
    TfrmExpired dialog(*fx.dm, &fx.mainWindow, true);
    ok &= save(dialog, out + "/TfrmExpired.png");
  }
  // Exits with 1 if any PNG failed.
  return ok ? 0 : 1;
}
