// The access log viewer over a real log file in a temporary program
// directory.
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <functional>
#include <vector>

#include <sys/stat.h>

#include "data/AccessLog.h"
#include "gui/Log.h"
#include "gui/MessageBox.h"
#include "screenshot_support.h"

// Each case builds its own TfrmLog over the log file at AccessLog::FilePath(). The file is written
// directly as raw CRLF-terminated bytes so that the viewer's parsing, counting, colouring and
// trimming can be checked against exact contents.
class LogViewerTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;

  // Builds `count` log lines, each ending in CRLF. The minute cycles through 10..59 via i % 50,
  // and every third line (i % 3 == 2) ends in "failed". For example, lines(3) gives minutes 10, 11
  // and 12 with outcomes success, success, failed. With the same name, lines(n) is always a byte
  // prefix of lines(m) for n <= m, which the trimming case relies on.
  static QByteArray lines(int count, const QByteArray& name = "accounts") {
    QByteArray data;
    for (int i = 0; i < count; ++i)
      data += QByteArray("06/19/2001 10:") + QByteArray::number(10 + i % 50) + " PM ... " + name +
              (i % 3 == 2 ? " ... failed\r\n" : " ... success\r\n");
    return data;
  }
  // Truncate so that a longer log from an earlier write in the same case cannot leave trailing
  // bytes behind.
  static void writeLog(const QByteArray& data) {
    QFile f(AccessLog::FilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
  }
  // A missing file yields "<missing>" rather than an empty array. A comparison with QByteArray()
  // therefore proves that the file still exists and is empty.
  static QByteArray logBytes() {
    QFile f(AccessLog::FilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The colour of the character at `position` of the viewer's text.
  static QColor colourAt(const TfrmLog& viewer, int position) {
    // A fresh cursor on the document leaves the viewer's own caret untouched, so the caret check
    // at the end of the colouring case still sees position 0.
    QTextCursor cursor(viewer.MemoLog->document());
    cursor.setPosition(position + 1);  // the format of the character before the cursor
    return cursor.charFormat().foreground().color();
  }

 private slots:
  // Set once before any case runs, so every viewer, helper and AccessLog call in this run uses the
  // same temporary home.
  void initTestCase() { qputenv("KEYHAVEN_HOME", home_.path().toLocal8Bit()); }
  // Every case starts without a log file; the missing-file case depends on this.
  void init() { QFile::remove(AccessLog::FilePath()); }

  // With no file, the text shows a message instead of lines, the count label stays empty, and
  // building the viewer does not create the file.
  void missingFileIsSaidInTheText() {
    TfrmLog viewer;
    QCOMPARE(viewer.windowTitle(), QString("Log"));
    QCOMPARE(viewer.MemoLog->toPlainText(), QString("Could not find Log file"));
    QCOMPARE(viewer.lblCount->text(), QString());
    QVERIFY(!QFile::exists(AccessLog::FilePath()));
  }

  // Each count text carries a leading space. Zero has its own wording, one is singular and twelve
  // is plural.
  void entryCountTexts_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 0 << " No entries";
    QTest::newRow("one") << 1 << " 1 log entry";
    QTest::newRow("twelve") << 12 << " 12 log entries";
  }
  // LineCount() must match the number of CRLF-terminated lines that lines() wrote, including zero
  // for an empty file.
  void entryCountTexts() {
    QFETCH(int, count);
    QFETCH(QString, text);
    writeLog(lines(count));
    TfrmLog viewer;
    QCOMPARE(viewer.LineCount(), count);
    QCOMPARE(viewer.lblCount->text(), text);
  }

  // "success" occurs inside "unsuccessful" and again as "SUCCESS", so colouring is expected by
  // substring and regardless of case. indexOf is case-sensitive and finds the "success" inside
  // "unsuccessful" on line one. inWord + 6 is its last letter, inWord + 7 is the "f" of "ful", and
  // inWord - 1 is the "n" of "un".
  void outcomesAreColouredAlsoInsideWords() {
    writeLog("06/19/2001 10:22 PM ... unsuccessful ... failed\r\n"
             "06/19/2001 10:23 PM ... accounts ... SUCCESS\r\n");
    TfrmLog viewer;
    const QString text = viewer.MemoLog->toPlainText();
    const QColor green(0, 128, 0), red(255, 0, 0);
    const int inWord = text.indexOf("success");
    QCOMPARE(colourAt(viewer, inWord), green);
    QCOMPARE(colourAt(viewer, inWord + 6), green);
    QVERIFY(colourAt(viewer, inWord + 7) != green);  // the "ful" after it
    QVERIFY(colourAt(viewer, inWord - 1) != green);  // the "un" before it
    const int failed = text.indexOf("failed");
    QCOMPARE(colourAt(viewer, failed), red);
    QCOMPARE(colourAt(viewer, failed + 5), red);
    QCOMPARE(colourAt(viewer, text.indexOf("SUCCESS")), green);
    // Position 0 is the first digit of the date, which gets neither outcome colour.
    QVERIFY(colourAt(viewer, 0) != green && colourAt(viewer, 0) != red);
    // The caret rests at the start of the text.
    QCOMPARE(viewer.MemoLog->textCursor().position(), 0);
  }

  // 200 lines are enough to need a vertical scroll bar, so the check on its position is
  // meaningful; the viewer must be exposed before the scroll range is final.
  void opensScrolledToTheNewestLines() {
    writeLog(lines(200));
    TfrmLog viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QScrollBar* bar = viewer.MemoLog->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // Both scroll bars, no word wrap, tooltip yellow; the text is a tab stop
    // (so it can be read with the keyboard and aloud).
    QCOMPARE(viewer.MemoLog->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(viewer.MemoLog->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(viewer.MemoLog->palette().color(QPalette::Base), QColor(0xff, 0xff, 0xe1));
  }

  // The script is created before the viewer. The test uses it to answer the confirmation box and
  // read back its text and buttons. Cancel leaves the file and the count as they were; OK empties
  // the file but keeps it.
  void clearLogAsksFirst() {
    writeLog(lines(4));
    MessageBox::Script script;
    TfrmLog viewer;
    viewer.show();
    script.Answer({QMessageBox::Cancel});
    QTest::mouseClick(viewer.Button1, Qt::LeftButton);
    QCOMPARE(script.LastText(), QString("Clear the Log?"));
    QCOMPARE(script.Boxes().back().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(logBytes(), lines(4));
    QCOMPARE(viewer.lblCount->text(), QString(" 4 log entries"));

    script.Answer({QMessageBox::Ok});
    QTest::mouseClick(viewer.Button1, Qt::LeftButton);
    QVERIFY(QFile::exists(AccessLog::FilePath()));
    // An empty result, as opposed to "<missing>", shows that clearing truncates the file instead
    // of deleting it.
    QCOMPARE(logBytes(), QByteArray());
    QCOMPARE(viewer.MemoLog->toPlainText(), QString());
    QCOMPARE(viewer.lblCount->text(), QString(" No entries"));
  }

  // The click is aimed 10 pixels from the toolbar's right edge and 8 down, which places it beside
  // the buttons.
  void clickOnTheToolbarTrimsThreeLines() {
    writeLog(lines(6));
    TfrmLog viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A click on a button is not a click on the toolbar.
    MessageBox::Script script;
    // With the script in place, the button click still leaves the log whole, so it did not count
    // as a toolbar click.
    QTest::mouseClick(viewer.Button1, Qt::LeftButton);
    QCOMPARE(logBytes(), lines(6));
    // Beside the buttons: the three oldest lines go.
    QTest::mouseClick(viewer.pnlToolbar, Qt::LeftButton, {}, QPoint(viewer.pnlToolbar->width() - 10, 8));
    // Because lines(3) is a prefix of lines(6), dropping its length from the front leaves exactly
    // the three newest lines.
    QCOMPARE(logBytes(), lines(6).mid(lines(3).size()));
    QCOMPARE(viewer.lblCount->text(), QString(" 3 log entries"));
    // Colouring is applied again to the text that remains after the trim: line index 5 of the
    // original data is a "failed" line and still shows red.
    QCOMPARE(colourAt(viewer, viewer.MemoLog->toPlainText().indexOf("failed")), QColor(255, 0, 0));
    // Twice more: nothing is left, the file stays.
    QTest::mouseClick(viewer.pnlToolbar, Qt::LeftButton, {}, QPoint(viewer.pnlToolbar->width() - 10, 8));
    // Three lines remain, so this one click empties the log; logBytes() returning empty rather
    // than "<missing>" shows that the file was kept.
    QCOMPARE(logBytes(), QByteArray());
    QCOMPARE(viewer.lblCount->text(), QString(" No entries"));
  }

  // There are three ways to close the viewer: Escape on the dialog, Escape while the text has
  // focus, and the Close button. Each scoped viewer is destroyed before the next one is built. The
  // ampersand in "C&lose" is Qt's mnemonic marker for the L.
  void escapeAndCloseShutTheViewer() {
    writeLog(lines(2));
    {
      TfrmLog viewer;
      viewer.show();
      QVERIFY(QTest::qWaitForWindowExposed(&viewer));
      QTest::keyClick(&viewer, Qt::Key_Escape);
      QVERIFY(!viewer.isVisible());
    }
    {
      TfrmLog viewer;
      viewer.show();
      QVERIFY(QTest::qWaitForWindowExposed(&viewer));
      QTest::keyClick(viewer.MemoLog, Qt::Key_Escape);
      QVERIFY(!viewer.isVisible());
    }
    TfrmLog viewer;
    viewer.show();
    QCOMPARE(viewer.cmdClose->text(), QString("C&lose"));
    QTest::mouseClick(viewer.cmdClose, Qt::LeftButton);
    QVERIFY(!viewer.isVisible());
  }

  // ShowLog blocks in its own event loop, so the zero-delay timer fires inside it. The timer
  // checks the wait cursor on the parent, then rejects the viewer that ShowLog created as a child
  // of `main`. After ShowLog returns, the parent must be back to the arrow cursor.
  void showLogRestoresTheCursor() {
    writeLog(lines(1));
    QWidget main;
    main.show();
    QTimer::singleShot(0, [&] {
      QCOMPARE(main.cursor().shape(), Qt::WaitCursor);
      if (auto* viewer = main.findChild<TfrmLog*>()) viewer->reject();
    });
    ShowLog(&main);
    QCOMPARE(main.cursor().shape(), Qt::ArrowCursor);
  }

  // A log that is a pipe, binary, or far larger than a log grows is shown at
  // once or refused with a clear error; nothing waits for a writer.
  void hostileLogsNeverHang() {
    // A named pipe at the log path would block a plain open until a writer appears. Each of the
    // three steps must instead throw EAccessLogError with the given message, and building the
    // viewer counts as one of those steps.
    const QByteArray path = QFile::encodeName(AccessLog::FilePath());
    QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    for (const auto& step : std::vector<std::function<void()>>{[] { AccessLog::Append("accounts", true); },
                                                               [] { AccessLog::ReadText(); },
                                                               [] { TfrmLog viewer; }}) {
      QString error;
      try {
        step();
      } catch (const EAccessLogError& e) {
        error = e.message();
      }
      QCOMPARE(error, AccessLog::FilePath() + " is not a regular file");
    }
    // ShowLog reports the same error through a message box instead of letting it escape; the null
    // parent is accepted here.
    MessageBox::Script script;
    ShowLog(nullptr);
    QCOMPARE(script.LastText(), AccessLog::FilePath() + " is not a regular file");
    QFile::remove(AccessLog::FilePath());

    // Binary: no line ends at all, every byte value.
    QByteArray binary(3 * 1024 * 1024, '\0');
    // The 3 MiB of bytes follow i % 251, with the value 10 ('\n') replaced by 0, so the data holds
    // no line end at all. The viewer shows it as a single line cut to kMaxLineChars.
    for (qsizetype i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i % 251 == '\n' ? 0 : i % 251);
    writeLog(binary);
    {
      TfrmLog viewer;
      QCOMPARE(viewer.LineCount(), 1);
      QCOMPARE(viewer.MemoLog->toPlainText().size(), TfrmLog::kMaxLineChars);
    }
    // Larger than the viewer reads: the newest lines, from a whole line on.
    const QByteArray many = lines(200000);
    writeLog(many);
    TfrmLog viewer;
    QVERIFY(viewer.LineCount() < 200000);
    // The shown text ends with a line break, which leaves an empty last block; this is why the
    // block count is one more than LineCount().
    QCOMPARE(viewer.LineCount(), viewer.MemoLog->blockCount() - 1);
    const QByteArray first = viewer.MemoLog->document()->firstBlock().text().toLatin1();
    // The first shown line must sit between two CRLFs in the file, which proves it is a whole line
    // and not a fragment cut from the middle.
    QVERIFY(many.contains("\r\n" + first + "\r\n"));
    // The last 40 shown characters, with their line breaks turned back into CRLF, must be the
    // exact end of the file.
    QVERIFY(many.endsWith(viewer.MemoLog->toPlainText().right(40).replace("\n", "\r\n").toLatin1()));
  }

  // Runs only when a screenshot directory is configured. The two "family" lines add a second name
  // and both outcomes near the end of the log.
  void screenshot() {
    if (ScreenshotDir().isEmpty()) QSKIP("KH_SCREENSHOTS not set");
    writeLog(lines(30, "accounts") + "06/20/2001 08:02 AM ... family ... failed\r\n" +
             "06/20/2001 08:03 AM ... family ... success\r\n");
    TfrmLog viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    SaveScreenshot(viewer, "log");
  }
};

// The .moc include after it is needed because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(LogViewerTest)
#include "log_viewer_test.moc"
