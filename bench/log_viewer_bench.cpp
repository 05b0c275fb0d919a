// Opening the access-log viewer on a long log: the time from creating the
// viewer to its first paint, beside a bare text box given the same text as
// the reference. Prints both, then the ratio last.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

#include "bench_support.h"
#include "data/AccessLog.h"
#include "gui/Log.h"

namespace {

// Builds count lines ending in CRLF, with minutes 10 to 59, seven account variants, and every
// third line (i % 3 == 2) marked failed.
QByteArray logLines(int count) {
  QByteArray data;
  for (int i = 0; i < count; ++i)
    data += QByteArray("06/19/2001 10:") + QByteArray::number(10 + i % 50) + " PM ... accounts" +
            QByteArray::number(i % 7) + (i % 3 == 2 ? " ... failed\r\n" : " ... success\r\n");
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The default also passes through countArgument, so both paths get the same check.
  const int lines = countArgument(argc > 1 ? argv[1] : "100000", "log_viewer_bench [lines]");
  QTemporaryDir home;
  // Set before AccessLog::FilePath is asked for the path the log is written to.
  qputenv("KEYHAVEN_HOME", home.path().toLocal8Bit());
  const QByteArray data = logLines(lines);
  {
    QFile f(AccessLog::FilePath());
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return 1;
  }
  // The reference box gets the same bytes as Latin-1 text, with CRLF turned into LF.
  const QString text = QString::fromLatin1(data).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  std::vector<double> viewerMs, bareMs;
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    {
      TfrmLog viewer;
      viewer.show();
      if (!QTest::qWaitForWindowExposed(&viewer)) return 1;
      viewerMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    t.restart();
    {
      QPlainTextEdit bare;
      bare.setLineWrapMode(QPlainTextEdit::NoWrap);
      bare.setPlainText(text);
      // The size the reference box is shown at.
      bare.resize(560, 380);
      bare.show();
      if (!QTest::qWaitForWindowExposed(&bare)) return 1;
      bareMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
  }
  const double viewer = median(viewerMs), bare = median(bareMs);
  std::printf("log of %d lines (%lld bytes)\n", lines, static_cast<long long>(data.size()));
  std::printf("viewer opened: %.1f ms (median of 5)\n", viewer);
  std::printf("bare text box with the same text: %.1f ms\n", bare);
  // Above 1, the viewer is slower to first paint than the bare text box.
  std::printf("ratio viewer / bare text box: %.2f\n", viewer / bare);
  return 0;
}
