/*
 * Runs a search dialog over the open database. cmdFindClick trims the typed text, builds SQL from
 * it and the Where scope through FindStatement, and opens the data module's qryFind, which the
 * grid shows through DSFind. OK, Enter or a double-click passes the current hit to
 * AccountNavigation::GoToHit and closes the dialog only if that succeeds. Key presses on the text
 * box and on the grid go through eventFilter. The Where index is read from settings when the
 * dialog opens and written back in done, however it closes.
 */
#include "Find.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "MessageBox.h"
#include "controls/DBControls.h"
#include "data/AccountRules.h"
#include "data/AccountNavigation.h"
#include "data/DataModule.h"
#include "data/FindStatement.h"
#include "data/Settings.h"

namespace {
// Settings section and key that hold the Where index; the constructor reads it and done writes it.
const QString kSection = QStringLiteral("SearchOptions");
const QString kKey = QStringLiteral("index");
}  // namespace

TfrmFind::TfrmFind(TDM& dm, QWidget* mainWindow) : QDialog(mainWindow), dm_(dm) {
  setObjectName(QStringLiteral("frmFind"));
  setWindowTitle(QStringLiteral("Find"));
  buildForm();
  setFixedSize(sizeHint());
  CentreOnMainWindow(this, mainWindow);
  // A scope outside the list (a hand-edited settings file) searches "All".
  const int scope = Settings::ReadInt(kSection, kKey, 0);
  // Any stored value outside 0 to fsScopeCount - 1, such as -1, selects index 0.
  cboWhere->setCurrentIndex(scope >= 0 && scope < FindStatement::fsScopeCount ? scope : 0);
  // qryFind belongs to the data module and outlives this dialog, so closing it keeps the last
  // search's hits out of a new grid.
  dm_.qryFind.Close();
  txtFind->setFocus();
}

void TfrmFind::buildForm() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 0);

  auto* search = new QGridLayout;
  auto* lblWhat = new QLabel(QStringLiteral("What"), this);
  txtFind = new QLineEdit(this);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  lblWhat->setBuddy(txtFind);
  auto* lblWhere = new QLabel(QStringLiteral("Where"), this);
  cboWhere = new QComboBox(this);
  cboWhere->setObjectName(QStringLiteral("cboWhere"));
  cboWhere->addItems(FindStatement::ScopeNames());
  lblWhere->setBuddy(cboWhere);
  cmdFind = DialogButton(QStringLiteral("Fin&d"), QStringLiteral("cmdFind"), this);
  search->addWidget(lblWhat, 0, 0);
  search->addWidget(txtFind, 0, 1);
  search->addWidget(cmdFind, 0, 2);
  search->addWidget(lblWhere, 1, 0);
  search->addWidget(cboWhere, 1, 1);
  search->setColumnStretch(1, 1);
  root->addLayout(search);

  DBGridFind = new TDBGrid(this);
  DBGridFind->setObjectName(QStringLiteral("DBGridFind"));
  DBGridFind->setDataSource(&dm_.DSFind, {QStringLiteral("Name"), QStringLiteral("Description")});
  DBGridFind->verticalHeader()->hide();
  DBGridFind->verticalHeader()->setDefaultSectionSize(20);
  DBGridFind->setColumnWidth(0, 173);
  DBGridFind->setColumnWidth(1, 231);
  DBGridFind->horizontalHeader()->setStretchLastSection(true);
  DBGridFind->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  QFont titleFont = DBGridFind->horizontalHeader()->font();
  titleFont.setBold(true);
  DBGridFind->horizontalHeader()->setFont(titleFont);
  DBGridFind->horizontalHeader()->setSectionsClickable(false);
  DBGridFind->setTabKeyNavigation(false);
  DBGridFind->setAccessibleName(QStringLiteral("Accounts found"));
  // Wide enough for both fixed columns (173 + 231) inside the frame on both sides, plus 4 px.
  DBGridFind->setMinimumSize(173 + 231 + 2 * DBGridFind->frameWidth() + 4, 200);
  root->addWidget(DBGridFind, 1);

  cmdOK = DialogButton(QStringLiteral("OK"), QStringLiteral("cmdOK"), this);
  cmdCancel = DialogButton(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);
  root->addLayout(ButtonRow({cmdOK, cmdCancel}));

  SBPanel = OnePanelStatusBar(SB, this);
  root->addWidget(SB);

  connect(cmdFind, &QPushButton::clicked, this, &TfrmFind::cmdFindClick);
  connect(cmdOK, &QPushButton::clicked, this, &TfrmFind::cmdOKClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click on a hit does the same as OK.
  connect(DBGridFind, &QAbstractItemView::doubleClicked, this, [this] { cmdOKClick(); });
  txtFind->installEventFilter(this);
  DBGridFind->installEventFilter(this);
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // True from a handler swallows the key; false lets the box or grid handle it.
    if (watched == txtFind) return txtFindKeyPress(key);
    if (watched == DBGridFind) return DBGridFindKeyPress(key);
  }
  return QDialog::eventFilter(watched, event);
}

// Enter searches; characters the search cannot take are dropped. Editing
// keys (arrows, Delete, the clipboard shortcuts) pass to the box.
bool TfrmFind::txtFindKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    cmdFindClick();
    return true;
  }
  // These keys go on so Escape still rejects the dialog and Tab still moves focus.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return false;
  const QString text = event->text();
  // Keys with no single character (arrows, function keys) and the editing shortcuts reach the box
  // unchanged.
  if (text.size() != 1 || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Copy) ||
      event->matches(QKeySequence::Cut) || event->matches(QKeySequence::SelectAll) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
    return false;
  const QChar c = text.at(0);
  if (c.unicode() == 8 || c.unicode() == 127) return false;  // backspace, delete
  // A character FindStatement refuses is swallowed, so it never reaches the box.
  return !FindStatement::AcceptTyped(c);
}

// Enter goes to the chosen account; a typed character moves to the first hit
// whose group name begins with it.
bool TfrmFind::DBGridFindKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    cmdOKClick();
    return true;
  }
  const QString text = event->text();
  // Control characters and Ctrl or Alt chords keep the grid's own handling, such as arrows and
  // shortcuts.
  if (text.size() != 1 || text.at(0).unicode() < ' ' || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    return false;
  // Typing "b" moves to the first hit whose Name begins with b or B. The key is swallowed even
  // with no hits, so the grid's own keyboard search never runs.
  if (dm_.qryFind.Active() && !dm_.qryFind.IsEmpty())
    RunShowingErrors(this, [&] {
      dm_.qryFind.Locate(QStringLiteral("Name"), text, TLocateOptions(loCaseInsensitive | loPartialKey));
    });
  return true;
}

void TfrmFind::cmdFindClick() {
  const QString text = AccountRules::TrimName(txtFind->text());
  // Text that is blank after trimming clears the box and the hits and shows a count of 0.
  if (text.isEmpty()) {
    txtFind->clear();
    txtFind->setFocus();
    dm_.qryFind.Close();
    SBPanel->setText(FindStatement::CountText(0));
    return;
  }
  int count = 0;
  const bool ran = RunShowingErrors(this, [&] {
    dm_.qryFind.Close();
    dm_.qryFind.setSQL(FindStatement::Build(text, cboWhere->currentIndex()));
    dm_.qryFind.Open();
    count = dm_.qryFind.RecordCount();
  });
  // After an error the query is closed and the count reads 0, so the grid is never left
  // half-filled.
  if (!ran) {
    dm_.qryFind.Close();
    SBPanel->setText(FindStatement::CountText(0));
    return;
  }
  SBPanel->setText(FindStatement::CountText(count));
  // With hits, focus moves to the grid so Enter or a letter acts on them. With none, the text is
  // selected so retyping replaces it.
  if (count > 0) {
    DBGridFind->setFocus();
  } else {
    QApplication::beep();
    txtFind->selectAll();
    txtFind->setFocus();
  }
}

void TfrmFind::cmdOKClick() {
  // With no hits, OK, Enter and a double-click do nothing.
  if (!dm_.qryFind.Active() || dm_.qryFind.IsEmpty()) return;
  if (RunShowingErrors(this, [&] { AccountNavigation::GoToHit(dm_, dm_.qryFind); })) accept();
}

// Every close (OK, Cancel, Escape) passes through here, so the scope is saved even after Cancel.
void TfrmFind::done(int result) {
  RunShowingErrors(this, [&] { Settings::WriteInt(kSection, kKey, cboWhere->currentIndex()); });
  QDialog::done(result);
}

void ShowFind(TDM& dm, QWidget* mainWindow) {
  if (!dm.DB.Connected()) return;
  TfrmFind dialog(dm, mainWindow);
  dialog.exec();
}
