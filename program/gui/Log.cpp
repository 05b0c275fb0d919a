// The access log viewer.
#include "Log.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "MessageBox.h"
#include "controls/PaletteColours.h"
#include "data/AccessLog.h"

namespace {

constexpr int kLinesAboveEnd = 10;  // lines shown above the end when opened
const QColor kTooltipYellow(0xff, 0xff, 0xe1);

// The log's text as the viewer shows it: line ends as "\n", each line cut
// to `maxChars`, characters that are not text shown as U+FFFD; the number of
// lines goes to `lines`.
QString viewerText(const QString& raw, int maxChars, int& lines) {
  QString out;
  out.reserve(raw.size());
  lines = 0;
  int column = 0;
  for (QChar c : raw) {
    if (c == QLatin1Char('\r')) continue;
    if (c == QLatin1Char('\n')) {
      out += c;
      ++lines;
      column = 0;
      continue;
    }
    if (column++ >= maxChars) continue;
    out += (c.unicode() < 0x20 && c != QLatin1Char('\t')) ? QChar(QChar::ReplacementCharacter) : c;
  }
  // A last line without its line end is a line too.
  if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) ++lines;
  return out;
}

// Colours every occurrence of `word` (any letter case, inside longer words
// too) in `colour`, in one pass over the text and one edit of the document.
void colourWord(QTextDocument* document, const QString& text, const QString& word, const QColor& colour) {
  QTextCharFormat format;
  format.setForeground(colour);
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  for (qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(word, at + word.size(), Qt::CaseInsensitive)) {
    cursor.setPosition(static_cast<int>(at));
    cursor.setPosition(static_cast<int>(at + word.size()), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
  }
  cursor.endEditBlock();
}

}  // namespace

void TToolbarPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QFrame::mouseReleaseEvent(event);
}

TfrmLog::TfrmLog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLog"));
  setWindowTitle(QStringLiteral("Log"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  pnlToolbar = new TToolbarPanel(this);
  pnlToolbar->setObjectName(QStringLiteral("pnlToolbar"));
  pnlToolbar->setFrameShape(QFrame::StyledPanel);
  cmdClose = new QPushButton(QStringLiteral("C&lose"), pnlToolbar);
  cmdClose->setObjectName(QStringLiteral("cmdClose"));
  Button1 = new QPushButton(QStringLiteral("Clear Log"), pnlToolbar);
  Button1->setObjectName(QStringLiteral("Button1"));
  auto* bar = new QHBoxLayout(pnlToolbar);
  bar->setContentsMargins(4, 4, 4, 4);
  bar->addWidget(cmdClose);
  bar->addWidget(Button1);
  bar->addStretch();

  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  MemoLog->setReadOnly(true);
  MemoLog->setUndoRedoEnabled(false);
  MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text takes the focus (by Tab too) so that it can be read with the
  // keyboard and aloud; Escape in it still closes the viewer.
  MemoLog->setFocusPolicy(Qt::StrongFocus);
  MemoLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  MemoLog->setAccessibleName(QStringLiteral("Access log"));
  // Tooltip yellow with black text, or their counterparts on a dark palette.
  QPalette palette = MemoLog->palette();
  palette.setColor(QPalette::Base, PaletteColours::For(kTooltipYellow, PaletteColours::WindowOf(*this)));
  palette.setColor(QPalette::Text, PaletteColours::For(Qt::black, PaletteColours::WindowOf(*this)));
  MemoLog->setPalette(palette);

  SB = new QStatusBar(this);
  SB->setObjectName(QStringLiteral("SB"));
  SB->setSizeGripEnabled(false);
  lblCount = new QLabel(SB);
  SB->addWidget(lblCount, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlToolbar);
  layout->addWidget(MemoLog, 1);
  layout->addWidget(SB);

  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, &TfrmLog::Button1Click);
  connect(pnlToolbar, &TToolbarPanel::clicked, this, &TfrmLog::pnlToolbarClick);

  setFixedSize(560, 380);
  CentreOnOwner(*this, parent);

  // Opening: the file with its outcomes coloured, scrolled to the end, and
  // its entry count; a missing file is said in the text alone.
  if (QFile::exists(AccessLog::FilePath())) {
    loadFile();
    colourOutcomes();
    scrollPending_ = true;  // once the text has its size on screen
    showCount();
  } else {
    MemoLog->setPlainText(QStringLiteral("Could not find Log file"));
  }
}

int TfrmLog::LineCount() const { return lines_; }

void TfrmLog::loadFile() {
  // One read of at most the newest few megabytes, one pass over them and one
  // setting of the text: a long log opens at once and stays scrollable.
  MemoLog->setPlainText(viewerText(AccessLog::ReadNewest(kMaxLoadBytes), kMaxLineChars, lines_));
}

void TfrmLog::showCount() { lblCount->setText(AccessLog::EntryCountText(LineCount())); }

void TfrmLog::colourOutcomes() {
  const QString text = MemoLog->toPlainText();
  const QColor background = PaletteColours::WindowOf(*this);
  colourWord(MemoLog->document(), text, QStringLiteral("success"), PaletteColours::For(QColor(0, 128, 0), background));
  colourWord(MemoLog->document(), text, QStringLiteral("failed"), PaletteColours::For(QColor(255, 0, 0), background));
  colourWord(MemoLog->document(), text, QStringLiteral("locked"), PaletteColours::For(QColor(0, 0, 160), background));
  QTextCursor start(MemoLog->document());
  MemoLog->setTextCursor(start);
}

void TfrmLog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (scrollPending_) {
    scrollPending_ = false;
    scrollToEnd();
  }
}

void TfrmLog::scrollToEnd() {
  // Scrolled down by every line and back up by ten: the newest lines are in
  // view with some of the older ones above them. The scroll bar counts lines.
  QScrollBar* bar = MemoLog->verticalScrollBar();
  bar->setValue(qMin(bar->maximum(), qMax(0, LineCount() - kLinesAboveEnd)));
}

void TfrmLog::Button1Click() {
  if (!MessageBox::Confirm(this, QStringLiteral("Clear the Log?"), QMessageBox::Ok | QMessageBox::Cancel)) return;
  try {
    AccessLog::Clear();
    loadFile();
    showCount();
  } catch (const std::exception& e) {
    MessageBox::Error(this, QString::fromUtf8(e.what()));
  }
}

void TfrmLog::pnlToolbarClick() {
  try {
    AccessLog::Trim(AccessLog::kViewerTrimLines);
    loadFile();
    showCount();
    colourOutcomes();
  } catch (const std::exception& e) {
    MessageBox::Error(this, QString::fromUtf8(e.what()));
  }
}

void ShowLog(QWidget* parent) {
  QWidget* main = parent ? parent->window() : nullptr;
  if (main) main->setCursor(Qt::WaitCursor);
  try {
    TfrmLog viewer(parent);
    viewer.exec();
  } catch (const std::exception& e) {
    MessageBox::Error(parent, QString::fromUtf8(e.what()));
  }
  if (main) main->unsetCursor();
}
