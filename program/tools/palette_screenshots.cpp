// Saves pictures of the main window, Help, the access log and Options as
// they look in a dark Fusion palette, or at whatever scale the environment
// asks for (QT_SCALE_FACTOR), over a real password database file with a few
// accounts, a background fill style and an access log of both outcomes.
//
//   keyhaven_palette_screenshots <output directory> <prefix> [dark]
// Each picture is saved as <prefix>_<window>.png. Run under a display
// (scripts/screenshots.sh starts one with Xvfb).
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseFiles.h"
#include "gui/AccountCommands.h"
#include "gui/Help.h"
#include "gui/Log.h"
#include "gui/Main.h"
#include "gui/Options.h"
#include "gui/controls/AccountList.h"
#include "gui/controls/BackgroundPanel.h"
#include "gui/controls/DBEditMove.h"

namespace {

// Output directory and file-name prefix, set once in main from the command line and read by save
// for every picture.
QString gOut, gPrefix;

// Writes one picture of a widget to <output>/<prefix>_<name>.png and prints its path on standard
// output.
void save(QWidget* w, const char* name) {
  // Pending layout and paint events are handled and the widget repainted before grab, so the
  // picture shows its current state.
  QApplication::processEvents();
  w->repaint();
  const QString path = gOut + QStringLiteral("/") + gPrefix + QStringLiteral("_") + QString::fromLatin1(name) +
                       QStringLiteral(".png");
  // A failed save is reported on standard error, yet the path is still printed on standard output.
  if (!w->grab().save(path)) std::fprintf(stderr, "could not save %s\n", qPrintable(path));
  std::printf("%s\n", qPrintable(path));
}

// The dark palette people commonly give Fusion.
QPalette darkPalette() {
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(127, 127, 127);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 40));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(100, 160, 240));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Light, QColor(70, 70, 74));
  p.setColor(QPalette::Midlight, QColor(60, 60, 64));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(20, 20, 22));
  p.setColor(QPalette::Shadow, Qt::black);
  // Only these three text roles get the grey in the Disabled group; the other roles keep the
  // colours set above in every group.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Fewer than two arguments stops the program with exit code 2 before anything is created.
  if (argc < 3) {
    std::fprintf(stderr, "usage: keyhaven_palette_screenshots <output directory> <prefix> [dark]\n");
    return 2;
  }
  // The environment variables are set before QApplication exists, pointing the program at a
  // temporary directory that QTemporaryDir removes when main returns.
  QTemporaryDir home;
  setenv("KBE_ROOT", home.path().toUtf8().constData(), 1);
  setenv("KEYHAVEN_HOME", home.path().toUtf8().constData(), 1);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Keyhaven"));
  // The dark look is used only when a third argument is given and is exactly "dark"; any other
  // value keeps the default style and palette.
  const bool dark = argc > 3 && QString::fromLatin1(argv[3]) == QLatin1String("dark");
  if (dark) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(darkPalette());
  }
  // Made absolute so every saved path is complete, and created with mkpath if it is missing.
  gOut = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  gPrefix = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(gOut);

  const QString file = home.filePath("accounts.pdb");
  CreateDatabaseFile(file, QStringLiteral("Master#1"), true);
  TDM::StoreAliasPath(file);
  // Six log entries for the file, four successful and two failed, so the log window shows both
  // outcomes.
  for (bool success : {true, true, false, true, false, true}) AccessLog::Append(QStringLiteral("accounts"), success);

  TDM dm;
  dm.DMCreate({file});
  TfrmMain frmMain(dm);
  frmMain.centreOnScreen();
  frmMain.show();

  // The work runs 300 ms after the event loop starts, once the main window has been shown;
  // app.exec then returns 1 if opening fails, or 0 after quit.
  QTimer::singleShot(300, &frmMain, [&] {
    if (!frmMain.OpenDatabase(QStringLiteral("Master#1"))) {
      std::fprintf(stderr, "the database did not open\n");
      app.exit(1);
      return;
    }
    for (const char* name : {"Bank of Example", "Mail at home", "Web forum", "Work mail"}) {
      dm.qryPasswords.Append();
      dm.qryPasswords.FieldByName("Description").setAsString(QString::fromLatin1(name));
      dm.qryPasswords.FieldByName("ID").setAsString(QStringLiteral("ann.example"));
      dm.qryPasswords.FieldByName("Password").setAsString(QStringLiteral("s3cret-pass"));
      dm.qryPasswords.FieldByName("URL").setAsString(QStringLiteral("https://mail.example.org"));
      dm.qryPasswords.FieldByName("Notes").setAsString(QStringLiteral("Recovery questions in the blue notebook."));
      // A fixed assignment date keeps the pictures the same from one run to the next.
      dm.qryPasswords.FieldByName("AssignDate").setAsDateTime(QDateTime(QDate(2026, 3, 1), QTime()));
      dm.qryPasswords.Post();
    }
    // Closing and reopening the query reloads it with the four posted rows before the list's item
    // count is refreshed.
    dm.qryPasswords.Close();
    dm.qryPasswords.Open();
    frmMain.Accounts().RefreshItemCount();
    frmMain.BackgroundPanel()->setFillStyle(QStringLiteral("Adobe"));
    frmMain.BackgroundPanel()->show();
    frmMain.AccountList()->setFocus();
    save(&frmMain, "main");

    ShowHelpContents(&frmMain);
    // The help picture is skipped when no help window exists after ShowHelpContents.
    if (TfrmHelp* help = HelpWindow()) {
      help->OpenPage(QStringLiteral("main_window.html"));
      QTest::qWait(200);
      save(help, "help");
      help->close();
    }

    TfrmLog log(&frmMain);
    log.show();
    QTest::qWait(200);
    save(&log, "log");
    log.close();

    TfrmOptions options(dm, frmMain.BackgroundPanel(), frmMain.PasswordBox(), &frmMain);
    options.show();
    QTest::qWait(100);
    save(&options, "options");
    // The fourth page of the Options tabs is shown for the second Options picture.
    options.pages->setCurrentIndex(3);
    save(&options, "options_advanced");
    // reject closes the dialog without applying anything.
    options.reject();

    frmMain.close();
    app.quit();
  });
  return app.exec();
}
