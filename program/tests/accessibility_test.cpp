// Keyboard and screen-reader reach of the program's windows, on a real
// password database file: every interactive control of every window is
// reached by Tab and has a name a screen reader can say; the main window is
// driven with the keyboard alone (Tab through the details and back, the
// date boxes, mnemonics, Ctrl+S, the menu keys); Help closes by its keys.
#include <stdlib.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

#include "AccountTestHost.h"
#include "data/DatabaseFiles.h"
#include "data/PasswordHealth.h"
#include "gui/About.h"
#include "gui/ChangePassword.h"
#include "gui/EditDescription.h"
#include "gui/EditGroup.h"
#include "gui/EnterMasterPassword.h"
#include "gui/Expired.h"
#include "gui/Find.h"
#include "gui/Generate.h"
#include "gui/Health.h"
#include "gui/Help.h"
#include "gui/Log.h"
#include "gui/MessageBox.h"
#include "gui/NewMasterPassword.h"
#include "gui/Options.h"
#include "gui/Welcome.h"
#include "gui/controls/AccountList.h"
#include "gui/controls/DBControls.h"
#include "gui/controls/DBEditMove.h"
#include "gui/controls/HoverButton.h"
#include "gui/controls/DateBox.h"
#include "report/SelectReport.h"

namespace {

// A control the user works with (and so must reach and hear named). Parts of
// composite controls (the line edit of a combo or spin box, scroll bars,
// headers) belong to their control.
bool interactive(QWidget* w) {
  if (qobject_cast<QScrollBar*>(w) || qobject_cast<QHeaderView*>(w)) return false;
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    return !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) && !qobject_cast<QComboBox*>(edit->parentWidget());
  if (auto* bar = qobject_cast<QTabBar*>(w)) return bar->count() > 1;
  return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
         qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w);
}

QString describe(const QWidget* w) {
  return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), w->objectName());
}

// What a screen reader says for the control: its name, or the label that
// names it.
bool spoken(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  if (!a) return false;
  return !a->text(QAccessible::Name).trimmed().isEmpty() || !a->relations(QAccessible::Labelled).isEmpty();
}

// Presses Tab from the window's focus until the focus comes round again and
// answers the widgets it visited.
QSet<QWidget*> tabRound(QWidget* window) {
  QSet<QWidget*> seen;
  QWidget* first = QApplication::focusWidget();
  if (!first || first->window() != window) {
    // The first control in the window's Tab chain.
    QWidget* next = window->nextInFocusChain();
    while (next != window && !(next->focusPolicy() & Qt::TabFocus && next->isVisible() && next->isEnabled()))
      next = next->nextInFocusChain();
    next->setFocus(Qt::TabFocusReason);
    first = QApplication::focusWidget();
  }
  if (!first) return seen;
  seen << first;
  for (int press = 0; press < 200; ++press) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (!now || now == first) break;
    seen << now;
  }
  return seen;
}

// The interactive controls shown in `window` that Tab does not reach or a
// screen reader cannot name. A radio button counts as reached when one of
// its group is (Tab enters a group of radio buttons once).
QStringList faults(QWidget* window) {
  const QSet<QWidget*> reached = tabRound(window);
  auto reachedOrGroup = [&](QWidget* w) {
    if (reached.contains(w)) return true;
    if (w->focusProxy() && reached.contains(w->focusProxy())) return true;
    if (qobject_cast<QRadioButton*>(w))
      for (auto* other : w->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (reached.contains(other)) return true;
    return false;
  };
  QStringList found;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !w->isEnabled() || !interactive(w)) continue;
    if (!reachedOrGroup(w)) found << describe(w) + QStringLiteral(" is not reached by Tab");
    if (!spoken(w)) found << describe(w) + QStringLiteral(" has no accessible name");
  }
  return found;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TDM> dm_;
  std::unique_ptr<TAccountTestHost> host_;

  TfrmMain& main() { return *host_; }

  // A new file with the sample groups, opened through the main window, and
  // one account in the current group: expiry empty, assignment set.
  void openWithAccount(const QVariant& expires = QVariant()) {
    dir_ = std::make_unique<QTemporaryDir>();
    const QString file = dir_->filePath("accounts.pdb");
    CreateDatabaseFile(file, "master", true);
    dm_ = std::make_unique<TDM>();
    dm_->DMCreate({file});
    host_ = std::make_unique<TAccountTestHost>(*dm_);
    OpenTestDatabase(*host_, "master");
    TQuery& accounts = dm_->qryPasswords;
    accounts.Append();
    accounts.FieldByName("Description").setAsString("Bank");
    accounts.FieldByName("ID").setAsString("me");
    accounts.FieldByName("Password").setAsString("secret");
    accounts.FieldByName("AssignDate").setAsDateTime(QDateTime(QDate(2026, 1, 15), QTime()));
    if (expires.isValid()) accounts.FieldByName("ExpireDate").setAsDateTime(expires.toDateTime());
    accounts.Post();
    accounts.Refresh();
    host_->show();
    host_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(host_.get()));
  }

  // `allowed`: faults a window's own rules call for (and that the keyboard
  // works around otherwise).
  void showAndCheck(QWidget* window, const QStringList& allowed = {}) {
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Every page of a window with pages is walked in turn.
    QTabWidget* pages = nullptr;
    for (auto* t : window->findChildren<QTabWidget*>())
      if (t->count() > 1 && t->isVisibleTo(window)) pages = t;
    QStringList all;
    for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
      if (pages) pages->setCurrentIndex(page);
      QCoreApplication::processEvents();
      all << faults(window);
    }
    all.removeDuplicates();
    for (const QString& fault : allowed) all.removeAll(fault);
    QVERIFY2(all.isEmpty(), qPrintable(all.join(QStringLiteral("\n"))));
  }

  template <class Window>
  void checkWindow(const std::function<Window*()>& make, const QStringList& allowed = {}) {
    std::unique_ptr<Window> window(make());
    showAndCheck(window.get(), allowed);
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    setenv("KBE_ROOT", root_.path().toUtf8().constData(), 1);
    setenv("KEYHAVEN_HOME", root_.path().toUtf8().constData(), 1);
  }

  void cleanup() {
    CloseHelp();
    host_.reset();
    dm_.reset();
    dir_.reset();
    QFile::remove(QDir(root_.path()).filePath("kh.ini"));
  }

  // ---- every window: reached by Tab, named for a screen reader ------------

  void everyControlReachedAndNamed_data() {
    QTest::addColumn<QString>("window");
    for (const char* w : {"main", "options", "help", "log", "find", "expired", "generator", "prompt", "new group",
                          "edit description", "change password", "new database", "welcome", "about", "reports", "health"})
      QTest::newRow(w) << QString::fromLatin1(w);
  }

  void everyControlReachedAndNamed() {
    QFETCH(QString, window);
    MessageBox::Script script;
    openWithAccount(QDateTime(QDate(2020, 5, 1), QTime()));
    TfrmMain* m = host_.get();
    TDM& dm = *dm_;
    if (window == "main") showAndCheck(m);
    if (window == "options")
      checkWindow<QWidget>([&] { return new TfrmOptions(dm, m->BackgroundPanel(), m->PasswordBox(), m); });
    if (window == "help") {
      ShowHelpContents(m);
      QVERIFY(HelpWindow());
      showAndCheck(HelpWindow());
    }
    if (window == "log") checkWindow<QWidget>([&] { return new TfrmLog(m); });
    if (window == "find") checkWindow<QWidget>([&] { return new TfrmFind(dm, m); });
    if (window == "expired") {
      dm.qryExpired.Close();
      dm.qryExpired.Open();
      checkWindow<QWidget>([&] { return new TfrmExpired(dm, m, true); });
    }
    if (window == "generator") checkWindow<QWidget>([&] { return new TfrmGenerate(dm, m); });
    if (window == "prompt") checkWindow<QWidget>([&] { return new TfrmEnterMasterPassword(*m); });
    if (window == "new group") checkWindow<QWidget>([&] { return new TfrmEditGroup(dm, TDialogMode::New, m); });
    if (window == "edit description")
      checkWindow<QWidget>([&] { return new TfrmEditDescription(dm, TDialogMode::Edit, m); });
    if (window == "change password") checkWindow<QWidget>([&] { return new TfrmChangePassword(*m); });
    // The new-database dialog's Cancel is no tab stop by the dialog's own
    // rule; Escape closes the dialog from any of its boxes.
    if (window == "new database")
      checkWindow<QWidget>([&] { return new TfrmNewMasterPassword(*m); },
                           {QStringLiteral("QPushButton \"cmdCancel\" is not reached by Tab")});
    if (window == "welcome") checkWindow<QWidget>([&] { return new TfrmWelcome(m); });
    if (window == "about") checkWindow<QWidget>([&] { return new TfrmAbout(m); });
    if (window == "reports") checkWindow<QWidget>([&] { return new TfrmSelectReport(dm, m); });
    if (window == "health")
      checkWindow<QWidget>([&] {
        std::vector<Health::TAccount> accounts = Health::ReadAccounts(dm);
        return new TfrmHealth(dm, m, Health::Check(accounts, QDate::currentDate(), 14));
      });
  }

  // ---- the main window by keyboard -------------------------------------------

  // From the account list Tab visits every detail control in page order,
  // whether the expiry date is empty or set, and Shift+Tab comes back to the
  // list the same way.
  void tabThroughDetailsAndBack_data() {
    QTest::addColumn<QVariant>("expires");
    QTest::newRow("empty expiry date") << QVariant();
    QTest::newRow("expiry date set") << QVariant(QDateTime(QDate(2027, 9, 15), QTime()));
  }

  void tabThroughDetailsAndBack() {
    QFETCH(QVariant, expires);
    openWithAccount(expires);
    TfrmMain& w = main();
    const QList<QWidget*> order{w.GridDescription, w.txtID,     w.txtPassword, w.cmdPassword, w.DateExpire,
                                w.DateAssign,      w.txtURL,    w.cmdGo,       w.MemoNotes};
    w.GridDescription->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.GridDescription);
    for (int i = 1; i < order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY2(QApplication::focusWidget() == order[i],
               qPrintable(QStringLiteral("Tab %1 reached %2").arg(i).arg(describe(QApplication::focusWidget()))));
    }
    for (int i = order.size() - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
      QVERIFY2(QApplication::focusWidget() == order[i],
               qPrintable(QStringLiteral("Shift+Tab reached %1").arg(describe(QApplication::focusWidget()))));
    }
    // Nothing typed on the way landed in a box.
    QCOMPARE(dm_->qryPasswords.FieldByName("ExpireDate").IsNull(), !expires.isValid());
  }

  // Each detail label's Alt+letter takes the focus to its box, from the list.
  void mnemonicsReachTheDetails_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("box");
    QTest::newRow("ID") << int(Qt::Key_I) << "txtID";
    QTest::newRow("Password") << int(Qt::Key_W) << "txtPassword";
    QTest::newRow("Date Expires") << int(Qt::Key_X) << "DateExpire";
    QTest::newRow("Date Assigned") << int(Qt::Key_D) << "DateAssign";
    QTest::newRow("Web Address") << int(Qt::Key_B) << "txtURL";
    QTest::newRow("Notes") << int(Qt::Key_N) << "MemoNotes";
    QTest::newRow("Group") << int(Qt::Key_O) << "cboGroup";
  }

  void mnemonicsReachTheDetails() {
    QFETCH(int, key);
    QFETCH(QString, box);
    openWithAccount();
    main().GridDescription->setFocus();
    QTest::keyClick(main().GridDescription, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), box);
    // And Alt+R goes back to the list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), main().GridDescription);
  }

  // A step on an empty date box starts from today, never from the blank
  // marker (the year 100); a set date steps from itself.
  void dateBoxSteps_data() {
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QDate>("expected");
    const QDate today = QDate::currentDate();
    const QDate set(2027, 9, 15);
    QTest::newRow("empty, Up") << QDate() << "up" << today;
    QTest::newRow("empty, Down") << QDate() << "down" << today;
    QTest::newRow("empty, Page Up") << QDate() << "pageup" << today;
    QTest::newRow("empty, wheel") << QDate() << "wheel" << today;
    QTest::newRow("set, Up") << set << "up" << set.addDays(1);
    QTest::newRow("set, Down") << set << "down" << set.addDays(-1);
  }

  void dateBoxSteps() {
    QFETCH(QDate, start);
    QFETCH(QString, step);
    QFETCH(QDate, expected);
    openWithAccount(start.isValid() ? QVariant(QDateTime(start, QTime())) : QVariant());
    TDBDateBox* box = main().DateExpire;
    box->setFocus();
    // The day is the part stepped.
    box->setCurrentSection(QDateTimeEdit::DaySection);
    if (step == "up") QTest::keyClick(box, Qt::Key_Up);
    if (step == "down") QTest::keyClick(box, Qt::Key_Down);
    if (step == "pageup") QTest::keyClick(box, Qt::Key_PageUp);
    if (step == "wheel") {
      QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(box, &wheel);
    }
    const QDate stored = dm_->qryPasswords.FieldByName("ExpireDate").AsDateTime().date();
    QCOMPARE(stored, expected);
    QCOMPARE(box->date(), expected);
  }

  // Ctrl+S saves the account being edited, as the toolbar's save button does.
  void ctrlSSaves() {
    openWithAccount();
    TfrmMain& w = main();
    w.txtID->setFocus();
    QTest::keyClicks(w.txtID, "x");
    QVERIFY(w.mnuEditSave->isEnabled());
    QCOMPARE(dm_->qryPasswords.State(), TDataSetState::dsEdit);
    QTest::keyClick(w.txtID, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(dm_->qryPasswords.State(), TDataSetState::dsBrowse);
    QVERIFY(!w.cmdSaveMemo->isEnabled());
    TQuery q(&dm_->DB);
    q.setSQL("select ID from passwords where Description = \"Bank\"");
    q.Open();
    QCOMPARE(q.FieldByName("ID").AsString(), QString("mex"));
  }

  // Go to Web Address by its menu key; with no browser for the address (the
  // test platform has none), a message says so.
  void goToWebAddressByKey() {
    MessageBox::Script script;
    openWithAccount();
    TfrmMain& w = main();
    w.txtURL->setFocus();
    QTest::keyClicks(w.txtURL, "example.org");
    QTest::keyClick(w.txtURL, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(script.Boxes().size(), size_t(1));
    QVERIFY2(script.LastText().startsWith("No web browser was found to open"), qPrintable(script.LastText()));
    QVERIFY(script.LastText().contains("example.org"));
  }

  // The Help menu's items each have their own letter.
  void helpMenuLettersDiffer() {
    openWithAccount();
    QStringList letters;
    for (QAction* a : main().mnuHelp->actions()) {
      const int amp = a->text().indexOf('&');
      if (amp >= 0) letters << a->text().mid(amp + 1, 1).toLower();
    }
    const QStringList unique = QSet<QString>(letters.begin(), letters.end()).values();
    QCOMPARE(unique.size(), letters.size());
  }

  void helpClosesByKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
  }

  void helpClosesByKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    openWithAccount();
    QTest::keyClick(main().GridDescription, Qt::Key_F1);
    QPointer<TfrmHelp> help = HelpWindow();
    QVERIFY(help);
    help->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), help.data());
    QTest::keyClick(help->focusWidget() ? help->focusWidget() : help.data(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!help || !help->isVisible());
  }

  // The interval box takes whole numbers only: a letter is not taken (and so
  // raises no error), and what is typed stays as typed.
  void maintenanceIntervalTyping_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("stored");
    QTest::newRow("3 stays 3") << "3" << "3" << 3;
    QTest::newRow("letter refused") << "x" << "100" << 100;
    QTest::newRow("letter among digits") << "2x0" << "20" << 20;
    QTest::newRow("three digits") << "150" << "150" << 150;
  }

  void maintenanceIntervalTyping() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, stored);
    MessageBox::Script script;
    openWithAccount();
    TfrmOptions options(*dm_, main().BackgroundPanel(), main().PasswordBox(), &main());
    options.show();
    QVERIFY(QTest::qWaitForWindowActive(&options));
    options.pages->setCurrentIndex(3);
    options.cboDBMaintenance->setFocus();
    options.cboDBMaintenance->lineEdit()->selectAll();
    QTest::keyClicks(options.cboDBMaintenance->lineEdit(), typed);
    QCOMPARE(options.cboDBMaintenance->currentText(), shown);
    QCOMPARE(dm_->qryOptions.FieldByName("dbmaintfreq").AsInteger(), stored);
    QCOMPARE(script.Boxes().size(), size_t(0));
  }

  // A wrong master password is said in the prompt; its box is named for
  // what it holds.
  void wrongPasswordIsSaid() {
    openWithAccount();
    TfrmMain& w = main();
    w.CloseDatabase();
    TfrmEnterMasterPassword prompt(w);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowActive(&prompt));
    QCOMPARE(prompt.txtPassword->accessibleName(), QString("Master password"));
    QVERIFY(prompt.lblWrong->text().isEmpty());
    QTest::keyClicks(prompt.txtPassword, "wrong");
    QTest::keyClick(prompt.txtPassword, Qt::Key_Return);
    QVERIFY(!w.DatabaseOpen());
    QVERIFY(prompt.txtPassword->text().isEmpty());
    QCOMPARE(prompt.lblWrong->text(), QString("Wrong password. Please try again."));
    QTest::keyClicks(prompt.txtPassword, "master");
    QTest::keyClick(prompt.txtPassword, Qt::Key_Return);
    QVERIFY(w.DatabaseOpen());
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
