// keyhaven: its own options (--help, --version) before anything else, then
// one running copy, the main window, the data module, then the
// master-password prompt or the welcome dialog.
#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "data/DataModule.h"
#include "data/ProcessProtection.h"
#include "data/StartOptions.h"
#include "gui/Main.h"
#include "gui/SingleInstance.h"

int main(int argc, char* argv[]) {
  // Before anything holds a secret: no core dumps, memory not readable by
  // other programs.
  ProcessProtection::Protect();
  // Read before the window system, the settings, the current file or a
  // running copy are touched, so these work without a display too.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const StartOptions::TResult options = StartOptions::Parse(arguments);
  switch (options.action) {
    case StartOptions::TAction::Help:
      std::fputs(StartOptions::UsageText().toLocal8Bit().constData(), stdout);
      return 0;
    case StartOptions::TAction::Version:
      std::fputs(StartOptions::VersionText().toLocal8Bit().constData(), stdout);
      return 0;
    case StartOptions::TAction::UsageError:
      std::fprintf(stderr, "keyhaven: %s\n", options.problem.toLocal8Bit().constData());
      std::fputs(StartOptions::UsageText().toLocal8Bit().constData(), stderr);
      return 2;
    case StartOptions::TAction::Run:
      break;
  }

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Keyhaven"));
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.keyhaven.Keyhaven"));  // also the Wayland app id
  app.setQuitOnLastWindowClosed(false);

  // A second copy brings the first to the front and ends.
  TSingleInstance single(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
  if (!single.TryLock()) {
    single.AskFirstToComeForward();
    return 0;
  }

  TDM dm;
  TfrmMain frmMain(dm);
  single.Listen();
  QObject::connect(&single, &TSingleInstance::comeForwardRequested, &frmMain, &TfrmMain::BringToFront);
  QObject::connect(&frmMain, &TfrmMain::closed, &app, &QApplication::quit, Qt::QueuedConnection);
  frmMain.centreOnScreen();
  frmMain.show();

  dm.DMCreate(options.path.isEmpty() ? QStringList() : QStringList{options.path});
  QTimer::singleShot(0, &frmMain, &TfrmMain::StartUp);
  return app.exec();
}
