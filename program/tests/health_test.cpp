// Password health on a real file: which accounts are listed, in what order
// and with what counts; the window driven from the Passwords menu; going to
// an account; the expiring window from the options; the report.
#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "ShellTestSupport.h"
#include "data/PasswordHealth.h"
#include "feature_fixture.h"
#include "gui/Health.h"
#include "gui/Main.h"
#include "gui/Options.h"
#include "report/PrintPreview.h"

using shelltest::whenShown;

namespace {

// A null password leaves the "Password" field out entirely, which is the "Empty" case; an expiry
// is set to midnight `expiresInDays` from today, so 0 is today and -3 is three days ago, and no
// value leaves "ExpireDate" unset.
QVariantMap account(const char* password, std::optional<int> expiresInDays = {}) {
  QVariantMap fields;
  if (password) fields["Password"] = QString::fromLatin1(password);
  if (expiresInDays) fields["ExpireDate"] = QDateTime(QDate::currentDate().addDays(*expiresInDays), QTime(0, 0));
  return fields;
}

// The report test checks that none of these strings appears anywhere on the printed page, so every
// password that fill() stores must come from this table.
const char* const kPasswords[] = {"P@ssw0rd2024!", "Xk8#qL2v9Zp!Q7", "G7m!pR2x#Lq9vB", "a8Rc72Pe3jUa6Wf4",
                                  "letmein2024",   "Nq7$kW2p!xZ9vR", "k3v9x2m7q8pzr5t1"};

// Every file under `dir` with its size and time of change.
QStringList filesUnder(const QString& dir) {
  // One line per file, holding its path, size and change time to the millisecond, so a file
  // rewritten in place shows up through its time even when its size stays the same.
  QStringList out;
  // Hidden is included so dotfiles count, and subdirectories are walked so nothing written under
  // the roots is missed.
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    out << f.filePath() + " " + QString::number(f.size()) + " " + f.lastModified().toString(Qt::ISODateWithMs);
  }
  // Sorted so that two snapshots compare equal regardless of the order the iterator visits files.
  out.sort();
  return out;
}

}  // namespace

// init() gives each test a fresh fixture holding the nine accounts from fill(); root_ and the
// settings under it last for the whole run, so a value stored by one test is still there for the
// tests after it.
class HealthTest : public QObject {
  Q_OBJECT

  QTemporaryDir root_;
  // Made in init(), dropped in cleanup(); allHealthyShowsAnEmptyList replaces it with an emptier
  // one.
  std::unique_ptr<FeatureFixture> fx_;

  // Weak, reused, empty, expired, expiring and healthy accounts.
  void fill() {
    fx_->AddAccount("Misc Accounts", "Bank", account(kPasswords[0]));
    fx_->AddAccount("Email Accounts", "Home Mail", account(kPasswords[1]));
    fx_->AddAccount("Web Subscriptions", "News", account(kPasswords[1]));
    fx_->AddAccount("Misc Accounts", "Forum", account(nullptr));
    fx_->AddAccount("Misc Accounts", "Router", account(kPasswords[2], 5));
    fx_->AddAccount("Misc Accounts", "VPN", account(kPasswords[3], -10));
    fx_->AddAccount("Web Subscriptions", "Old Shop", account(kPasswords[4], -3));
    fx_->AddAccount("Misc Accounts", "Cloud", account(kPasswords[5], 20));
    fx_->AddAccount("Email Accounts", "Today", account(kPasswords[6], 0));
  }
  // Column 1 holds the account and column 0 the status, giving rows such as "VPN: Expired".
  static QStringList rows(const TfrmHealth& w) {
    QStringList out;
    for (int i = 0; i < w.lstHealth->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = w.lstHealth->topLevelItem(i);
      out << item->text(1) + ": " + item->text(0);
    }
    return out;
  }
  // The same MM/dd/yyyy form as the dates in the details column.
  static QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString("MM/dd/yyyy"); }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    FeatureFixture::UseRoot(root_);
  }
  void init() {
    fx_ = std::make_unique<FeatureFixture>();
    fill();
  }
  void cleanup() { fx_.reset(); }

  // Worst first: empty, then weak, where Old Shop with two problems goes ahead of Bank with one,
  // then reused, expired and expiring.
  void listsWhatTheFileHoldsWorstFirstAndGoesToAnAccount() {
    TfrmMain main(*fx_->dm);
    QCOMPARE(main.mnuPasswordsHealth->text(), QString("Password &Health..."));
    QStringList seen, details;
    QString summary, counts;
    // The callback runs while the window is up, and results go into locals to be compared after
    // trigger() returns, because a failed QCOMPARE inside the lambda would only return from the
    // lambda.
    whenShown<TfrmHealth>([&](TfrmHealth* w) {
      QCOMPARE(w->windowTitle(), QString(" Password Health"));
      seen = rows(*w);
      summary = w->lblSummary->text();
      counts = w->lblCounts->text();
      for (int i = 0; i < w->lstHealth->topLevelItemCount(); ++i) details << w->lstHealth->topLevelItem(i)->text(3);
      // Down to "VPN" and Enter, as a user.
      w->lstHealth->setFocus();
      // Five presses end on row 5, VPN, only because row 0 is already current when the list gets
      // focus.
      for (int i = 0; i < 5; ++i) QTest::keyClick(w->lstHealth, Qt::Key_Down);
      QTest::keyClick(w->lstHealth, Qt::Key_Return);
    });
    main.mnuPasswordsHealth->trigger();
    QCOMPARE(seen, QStringList({"Forum: Empty", "Old Shop: Weak, Expired", "Bank: Weak", "Home Mail: Reused",
                                "News: Reused", "VPN: Expired", "Today: Expired", "Router: Expiring"}));
    QCOMPARE(summary, QString("Accounts needing attention: 8 of 9"));
    // The counts add up to 9 while 8 accounts are listed, because Old Shop counts as both Weak and
    // Expired.
    QCOMPARE(counts, QString("Empty: 1    Weak: 2    Reused: 2    Expired: 3    Expiring within 14 days: 1"));
    QCOMPARE(details[0], QString("no password"));
    // The bit count is left open; only the expiry date and "3 days ago" are pinned.
    QVERIFY(QRegularExpression("^\\d+ bits; expired " + QRegularExpression::escape(day(-3)) + " \\(3 days ago\\)$")
                .match(details[1])
                .hasMatch());
    QCOMPARE(details[3], QString("also used by Web Subscriptions / News"));
    QCOMPARE(details[4], QString("also used by Email Accounts / Home Mail"));
    // An expiry on the current day counts as expired, not expiring.
    QCOMPARE(details[6], QString("expired today (%1)").arg(day(0)));
    QCOMPARE(details[7], QString("expires %1 (in 5 days)").arg(day(5)));
    // Enter went to the chosen account.
    QCOMPARE(fx_->CurrentGroup(), QString("Misc Accounts"));
    // The main window's group selector must follow the jump as well as the current group.
    QCOMPARE(fx_->SelectedGroupOption(), QString("Misc Accounts"));
    QCOMPARE(fx_->CurrentAccount(), QString("VPN"));
  }

  void goToAccountButtonAndDoubleClick() {
    // Each pass selects Misc Accounts first, so the jump to Web Subscriptions is visible both for
    // the Go button and for a double click.
    for (const bool doubleClick : {false, true}) {
      TfrmHealth* shown = nullptr;
      whenShown<TfrmHealth>([&](TfrmHealth* w) {
        shown = w;
        QTreeWidgetItem* news = w->lstHealth->findItems("News", Qt::MatchExactly, 1).value(0);
        QVERIFY(news);
        const QRect rect = w->lstHealth->visualItemRect(news);
        // The single click selects News; in the button case cmdGO then acts on that selected row.
        QTest::mouseClick(w->lstHealth->viewport(), Qt::LeftButton, {}, rect.center());
        if (doubleClick)
          QTest::mouseDClick(w->lstHealth->viewport(), Qt::LeftButton, {}, rect.center());
        else
          QTest::mouseClick(w->cmdGO, Qt::LeftButton);
      });
      fx_->SelectGroup("Misc Accounts");
      ShowPasswordHealth(*fx_->dm, &fx_->mainWindow);
      // If the window never appeared, the callback would not have run and the group checks below
      // would prove nothing.
      QVERIFY(shown);
      QCOMPARE(fx_->CurrentGroup(), QString("Web Subscriptions"));
      QCOMPARE(fx_->CurrentAccount(), QString("News"));
    }
  }

  // Cloud expires in 20 days and Router in 5, so a window of 30 lists both, 3 lists neither, and 0
  // lists only the expired ones.
  void expiringWindowComesFromTheOptions_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("cloudListed");
    QTest::newRow("30 days takes in the one in 20") << "30" << 30 << true;
    QTest::newRow("3 days leaves out the one in 5") << "3" << 3 << false;
    QTest::newRow("0 days: only expired ones") << "0" << 0 << false;
  }
  void expiringWindowComesFromTheOptions() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(bool, cloudListed);
    {
      TfrmOptions options(*fx_->dm, nullptr, nullptr, &fx_->mainWindow);
      options.show();
      options.txtExpiringDays->setFocus();
      // Selecting first makes the typed text replace the spin box's current value instead of
      // adding to it.
      options.txtExpiringDays->selectAll();
      QTest::keyClicks(options.txtExpiringDays, typed);
      QTest::mouseClick(options.cmdOK, Qt::LeftButton);
    }
    // The -1 fallback tells a missing key apart from a stored 0.
    QCOMPARE(Settings::ReadInt("HealthOptions", "expiringdays", -1), stored);
    QCOMPARE(Health::ExpiringDays(), stored);
    QStringList seen;
    whenShown<TfrmHealth>([&](TfrmHealth* w) {
      seen = rows(*w);
      w->reject();
    });
    ShowPasswordHealth(*fx_->dm, &fx_->mainWindow);
    QCOMPARE(seen.contains("Cloud: Expiring"), cloudListed);
    // Router is 5 days out, so it is listed for a window of 30 but not for 3 or 0.
    QCOMPARE(seen.contains("Router: Expiring"), stored >= 5);
    // The options show the stored value again.
    TfrmOptions again(*fx_->dm, nullptr, nullptr, &fx_->mainWindow);
    QCOMPARE(again.txtExpiringDays->value(), stored);
  }

  // 366 is refused while 30 and 0 are taken. 5000 stays stored for the tests after this one and
  // reads back as 14, which is why the report test still expects Router.
  void expiringWindowOutsideItsRangeReadsTheDefault() {
    for (int bad : {-1, 366, 5000}) {
      Settings::WriteInt("HealthOptions", "expiringdays", bad);
      QCOMPARE(Health::ExpiringDays(), 14);
    }
  }

  void reportShowsTheListWithoutPasswordsAndWritesNothing() {
    // Covers the settings root and the fixture's database directory.
    const QStringList before = filesUnder(root_.path()) + filesUnder(fx_->dir_.path());
    TppDocument document;
    whenShown<TfrmHealth>([&](TfrmHealth* w) {
      // The preview is handed over before it runs; the accept is deferred by a zero-length timer
      // so it fires inside the preview's own event loop, after the document has been captured.
      connect(w, &TfrmHealth::previewCreated, w, [&](QDialog* preview) {
        document = static_cast<TfrmPrintPreview*>(preview)->ppViewer1->Document();
        QTimer::singleShot(0, preview, [preview] { preview->accept(); });
      });
      QTest::mouseClick(w->cmdPrint, Qt::LeftButton);
      // Closing the health window lets ShowPasswordHealth return.
      w->reject();
    });
    ShowPasswordHealth(*fx_->dm, &fx_->mainWindow);
    QCOMPARE(int(document.pages.size()), 1);
    QStringList accounts, sections, all;
    QString summary, counts;
    // Items are told apart by their element name; `all` keeps every text for the password check
    // below.
    for (const TppPageItem& item : document.pages[0].items) {
      all << item.text;
      if (item.element == "dbDescription") accounts << item.text;
      if (item.element == "dbSection") sections << item.text;
      if (item.element == "lblSummary") summary = item.text;
      if (item.element == "lblCounts") counts = item.text;
    }
    QCOMPARE(document.documentName, QString("Password Health"));
    QCOMPARE(accounts, QStringList({"Forum", "Old Shop", "Bank", "Home Mail", "News", "VPN", "Today", "Router"}));
    QCOMPARE(sections, QStringList({"Empty passwords", "Weak passwords", "Reused passwords", "Expired passwords",
                                    "Expiring passwords"}));
    QCOMPARE(summary, QString("Accounts needing attention: 8 of 9"));
    QVERIFY(counts.startsWith("Empty: 1    Weak: 2"));
    // The failure message names the password that was found on the page.
    for (const char* password : kPasswords)
      QVERIFY2(!all.join('\n').contains(QString::fromLatin1(password)), password);
    // Nothing of it reached a file.
    QCOMPARE(filesUnder(root_.path()) + filesUnder(fx_->dir_.path()), before);
  }

  void allHealthyShowsAnEmptyList() {
    // Replaces the fixture that init() filled, so the file holds only Cloud, which has no expiry
    // and a password not listed as weak.
    fx_ = std::make_unique<FeatureFixture>();
    fx_->AddAccount("Misc Accounts", "Cloud", account(kPasswords[5]));
    QString summary;
    // Starts true so the check fails if the callback never ran; Go and Print must both be
    // disabled.
    bool goEnabled = true;
    whenShown<TfrmHealth>([&](TfrmHealth* w) {
      summary = w->lblSummary->text();
      goEnabled = w->cmdGO->isEnabled() || w->cmdPrint->isEnabled();
      QTest::mouseClick(w->cmdClose, Qt::LeftButton);
    });
    ShowPasswordHealth(*fx_->dm, &fx_->mainWindow);
    QCOMPARE(summary, QString("Accounts needing attention: 0 of 1"));
    QVERIFY(!goEnabled);
  }
};

QTEST_MAIN(HealthTest)
#include "health_test.moc"
