/*
 * The main window of the password database: it builds the menus, the toolbar, the account list
 * with its detail page, the status panel and the tray icon, and it owns opening, closing and
 * locking the database. Menu items, buttons and the tray menu reach their work either through a
 * direct click handler or through Run, which looks the command up in the commands_ table (filled
 * by installOwnCommands and installAccountCommands) and refuses most commands while no database is
 * open. Opening stores a private copy of the master password; closing and locking wipe it, and
 * locking also records lockPlace_ so that the next successful OpenDatabase returns there. The
 * flags locked_, hiddenInTray_ and the prompt_ pointer are shared by Lock, the tray handlers and
 * the prompt paths, and decide whether a restore shows the window or an unlock prompt.
 */
#include "Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "About.h"
#include "Export.h"
#include "Import.h"
#include "Help.h"
#include "Log.h"
#include "Options.h"
#include "Resources.h"
#include "controls/BackgroundPanel.h"
#include "ChangePassword.h"
#include "DialogPlacement.h"
#include "EnterMasterPassword.h"
#include "Expired.h"
#include "Health.h"
#include "Find.h"
#include "Generate.h"
#include "SelectReport.h"
#include "SecretClipboard.h"
#include "MessageBox.h"
#include "NewMasterPassword.h"
#include "Sounds.h"
#include "Welcome.h"
#include "AccountCommands.h"
#include "controls/AccountList.h"
#include "controls/DBControls.h"
#include "controls/DBEditMove.h"
#include "controls/DateBox.h"
#include "controls/HoverButton.h"
#include "controls/PaletteColours.h"
#include "data/AccessLog.h"
#include "data/DataModule.h"
#include "data/DatabaseConnect.h"
#include "data/DatabaseFiles.h"
#include "data/LockTriggers.h"
#include "data/ProcessProtection.h"
#include "data/ProgramDirs.h"
#include "data/Settings.h"

namespace {

// The window's starting size; kRightWidth is the fixed width of the detail pages and kStatusWidth
// that of the status panel.
constexpr int kMainWidth = 612;
constexpr int kMainHeight = 464;
constexpr int kRightWidth = 316;
constexpr int kStatusWidth = 290;
// Opened in the desktop's default browser by Help, Website.
const char* const kWebsite = "https://keyhaven.example.org/";

// The hourglass for the life of the object.
class WaitCursor {
 public:
  // Override cursors stack: each object pushes one and its destructor pops it, so an early return
  // or an exception inside the scope still restores the cursor.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Overwrites every character with zero before emptying the string, so the text does not stay
// readable in the buffer; used for the held master password.
void wipe(QString& secret) {
  secret.fill(QChar(u'\0'));
  secret.clear();
}

}  // namespace

// The status bar's one panel, drawn by the program: navy text 3 pixels right
// of and 1 pixel below the panel's corner (on a dark palette the navy's
// light counterpart).
class TStatusPanel : public QLabel {
 public:
  // The object name matches the status bar's; the height is one line of the font plus 4 pixels,
  // room for the 1-pixel downward offset of the text.
  explicit TStatusPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("SB"));
    setFixedWidth(kStatusWidth);
    setMinimumHeight(fontMetrics().height() + 4);
  }

 protected:
  // Replaces the label's own drawing entirely: only the text is drawn, and the colour is worked
  // out on each paint, so a palette change shows at the next repaint.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(PaletteColours::For(QColor(0, 0, 128), PaletteColours::WindowOf(*this)));
    p.drawText(rect().adjusted(3, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text());
  }
};

// The order of the build steps matters: the menus and toolbar create the actions and buttons that
// setDatabaseState switches, statusPanel_ must exist before buildClientArea hands it to
// TAccountCommands, and accounts_ (created there) must exist before installAccountCommands and
// SetDetailControlsEnabled run.
TfrmMain::TfrmMain(TDM& dm, QWidget* parent) : QMainWindow(parent), dm_(dm) {
  setObjectName(QStringLiteral("frmMain"));
  Resources::Init();
  resize(kMainWidth, kMainHeight);
  setWindowIcon(Resources::AppIcon());
  buildMenus();
  buildToolbar();
  // Created before the client area, whose account widgets take it, and put into the status bar
  // only afterwards.
  statusPanel_ = new TStatusPanel(this);
  buildClientArea();
  statusBar()->addWidget(statusPanel_);
  statusBar()->setSizeGripEnabled(true);

  // Both file dialogs live as long as the window and are not native, so runFileDialog can set
  // their folder before each use; ExistingFile accepts only a file that is already there.
  OpenDialogDB = new QFileDialog(this, QStringLiteral("Open Password Database"));
  OpenDialogDB->setObjectName(QStringLiteral("OpenDialogDB"));
  OpenDialogDB->setOption(QFileDialog::DontUseNativeDialog);
  OpenDialogDB->setNameFilter(QStringLiteral("*.pdb files (*.pdb)"));
  OpenDialogDB->setFileMode(QFileDialog::ExistingFile);
  OpenDialogDB->setAcceptMode(QFileDialog::AcceptOpen);
  // Not read-only, so the dialog's own file operations (such as making a folder) stay available.
  OpenDialogDB->setOption(QFileDialog::ReadOnly, false);
  SaveDialogDB = new QFileDialog(this, QStringLiteral("New Password Database"));
  SaveDialogDB->setObjectName(QStringLiteral("SaveDialogDB"));
  SaveDialogDB->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialogDB->setNameFilter(QStringLiteral("*.pdb files (*.pdb)"));
  // A typed name without an extension gets ".pdb" appended.
  SaveDialogDB->setDefaultSuffix(QStringLiteral("pdb"));
  SaveDialogDB->setFileMode(QFileDialog::AnyFile);
  SaveDialogDB->setAcceptMode(QFileDialog::AcceptSave);

  // The data module's rules reach the main window through its signals (the
  // account commands follow the others: enabled details, drop-down rows,
  // item count).
  connect(&dm_, &TDM::passwordsEditStateChanged, this, [this](bool editing) {
    // The save button, Edit, Save and Edit, Undo follow the edit state together; eventFilter reads
    // Undo's enabled state to decide whether a box or the window gets Ctrl+Z.
    cmdSaveMemo->setEnabled(editing);
    mnuEditSave->setEnabled(editing);
    mnuEditUndo->setEnabled(editing);
  });

  // Both fill commands_; a Command that neither sets is looked up by Run, finds an empty function
  // and does nothing.
  installOwnCommands();
  installAccountCommands();

  // The triggers' lock requests go to Lock with their reason; the connection is made before Load.
  lockTriggers_ = new TLockTriggers(this);
  lockTriggers_->setObjectName(QStringLiteral("LockTriggers"));
  connect(lockTriggers_, &TLockTriggers::lockRequested, this, &TfrmMain::Lock);
  lockTriggers_->Load();

  // Main window creation.
  clearMasterPassword();
  // When the desktop has no tray, tray_ stays null, and each later use checks it (TrayAvailable,
  // the destructor, closeEvent).
  buildTray();
  // Starts as if no file were open: the Groups, Passwords and Edit menus hidden, the buttons
  // disabled, the title without a file name.
  SetNoDatabaseState();
  SetDetailControlsEnabled(false);
  Settings::LoadSounds();
  // Maximised only when the Options section says so; otherwise the window keeps the starting size
  // set above.
  if (Settings::ReadBool(QStringLiteral("Options"), QStringLiteral("maximized"), false))
    setWindowState(windowState() | Qt::WindowMaximized);
  // Through guarded: a log that cannot be trimmed shows its error and the window is still built.
  guarded([] { AccessLog::TrimAtStartup(); });
  // The keyboard starts in the account list (Tab goes on to the details).
  GridDescription->setFocus();
}

// The master password is wiped before the window goes, and the tray icon is hidden so that it does
// not stay behind.
TfrmMain::~TfrmMain() {
  clearMasterPassword();
  if (tray_) tray_->hide();
}

// ---- construction ------------------------------------------------------------

void TfrmMain::buildMenus() {
  // Each menu item runs its click through guarded, so an exception from any command is shown as an
  // error instead of leaving the event loop; an empty key sequence leaves the item without a
  // shortcut.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                     const std::function<void()>& click) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, [this, click] { guarded(click); });
    return a;
  };
  // Turns a Command into a click that goes through Run, so menu items and toolbar buttons share
  // the open-database check and the commands table.
  auto hook = [this](Command c) { return [this, c] { Run(c); }; };

  mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFileNew = item(mnuFile, "mnuFileNew", QStringLiteral("&New..."), {}, [this] { mnuFileNewClick(); });
  mnuFileOpen = item(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."), Qt::Key_F2, [this] { mnuFileOpenClick(); });
  mnuFileCloseDatabase = item(mnuFile, "mnuFileCloseDatabase", QStringLiteral("&Close Database..."), {},
                              [this] { mnuFileCloseDatabaseClick(); });
  // The same item works both ways: while locked it brings back the unlock prompt (Lock leaves it
  // enabled for this), otherwise it locks with the reason "command".
  mnuFileLock = item(mnuFile, "mnuFileLock", QStringLiteral("&Lock"), Qt::CTRL | Qt::SHIFT | Qt::Key_L,
                     [this] { locked_ ? RestoreFromTray() : Lock(QStringLiteral("command")); });
  mnuFile->addSeparator();
  mnuFileImport = item(mnuFile, "mnuFileImport", QStringLiteral("&Import..."), {}, [this] { mnuFileImportClick(); });
  mnuFileExport = item(mnuFile, "mnuFileExport", QStringLiteral("&Export..."), {}, [this] { mnuFileExportClick(); });
  mnuFile->addSeparator();
  mnuFileChangeMasterPassword = item(mnuFile, "mnuFileChangeMasterPassword",
                                     QStringLiteral("Change &Master Password..."), {},
                                     [this] { mnuFileChangeMasterPasswordClick(); });
  mnuFile->addSeparator();
  mnuFileExit = item(mnuFile, "mnuFileExit", QStringLiteral("E&xit"), {}, [this] { mnuFileExitClick(); });

  mnuEdit = menuBar()->addMenu(QStringLiteral("&Edit"));
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  mnuEditUndo = item(mnuEdit, "mnuEditUndo", QStringLiteral("&Undo"), Qt::CTRL | Qt::Key_Z, hook(Command::EditUndo));
  // The save button's command, so that it has a key (the button itself
  // shows only a picture and may move into the toolbar's overflow).
  mnuEditSave = item(mnuEdit, "mnuEditSave", QStringLiteral("&Save"), QKeySequence::Save, hook(Command::SaveMemo));
  // Starts disabled; the data module's edit-state signal enables it.
  mnuEditSave->setEnabled(false);
  mnuEdit->addSeparator();
  mnuEditCut = item(mnuEdit, "mnuEditCut", QStringLiteral("Cut"), Qt::CTRL | Qt::Key_X, hook(Command::EditCut));
  mnuEditCopy = item(mnuEdit, "mnuEditCopy", QStringLiteral("&Copy"), Qt::CTRL | Qt::Key_C, hook(Command::EditCopy));
  mnuEditPaste =
      item(mnuEdit, "mnuEditPaste", QStringLiteral("&Paste"), Qt::CTRL | Qt::Key_V, hook(Command::EditPaste));
  mnuEdit->addSeparator();
  mnuEditFind = item(mnuEdit, "mnuEditFind", QStringLiteral("&Find..."), Qt::CTRL | Qt::Key_F, hook(Command::EditFind));
  mnuEdit->addSeparator();
  mnuEditLog = item(mnuEdit, "mnuEditLog", QStringLiteral("View &Access Log..."), Qt::CTRL | Qt::Key_L,
                    hook(Command::EditLog));
  mnuEdit->addSeparator();
  mnuEditOptions =
      item(mnuEdit, "mnuEditOptions", QStringLiteral("&Options..."), Qt::CTRL | Qt::Key_O, hook(Command::EditOptions));
  // The clipboard keys stay with the focused box, which does the same
  // clipboard work; the menu items still show them and run the commands when
  // picked from the menu. Ctrl+Z is the window's: while the current account
  // is being edited it takes back all its changes, even from within a box
  // (see eventFilter).
  for (QAction* a : {mnuEditCut, mnuEditCopy, mnuEditPaste}) a->setShortcutContext(Qt::WidgetShortcut);
  // A window shortcut, so Ctrl+Z reaches Edit, Undo from any widget of the window; eventFilter
  // keeps the detail boxes from taking the key first.
  mnuEditUndo->setShortcutContext(Qt::WindowShortcut);
  mnuEditUndo->setEnabled(false);

  mnuGroups = menuBar()->addMenu(QStringLiteral("&Groups"));
  mnuGroups->setObjectName(QStringLiteral("mnuGroups"));
  mnuGroupsNew = item(mnuGroups, "mnuGroupsNew", QStringLiteral("&New..."), Qt::ALT | Qt::Key_S, hook(Command::GroupsNew));
  mnuGroupsEdit = item(mnuGroups, "mnuGroupsEdit", QStringLiteral("&Edit..."), {}, hook(Command::GroupsEdit));
  mnuGroups->addSeparator();
  mnuGroupsDelete = item(mnuGroups, "mnuGroupsDelete", QStringLiteral("&Delete"), {}, hook(Command::GroupsDelete));
  mnuGroups->addSeparator();
  mnuGroupsReports = item(mnuGroups, "mnuGroupsReports", QStringLiteral("&Reports..."), Qt::CTRL | Qt::Key_R,
                          hook(Command::GroupsReports));

  mnuPasswords = menuBar()->addMenu(QStringLiteral("&Passwords"));
  mnuPasswords->setObjectName(QStringLiteral("mnuPasswords"));
  mnuPasswordsAdd =
      item(mnuPasswords, "mnuPasswordsAdd", QStringLiteral("&Add..."), Qt::ALT | Qt::Key_A, hook(Command::PasswordsAdd));
  mnuPasswordsEditDescription = item(mnuPasswords, "mnuPasswordsEditDescription",
                                     QStringLiteral("&Edit Description..."), {}, hook(Command::PasswordsEditDescription));
  // The two buttons of the account page, from the keyboard; each runs only
  // while its button is enabled.
  mnuPasswordsGenerate = item(mnuPasswords, "mnuPasswordsGenerate", QStringLiteral("&Generate Password..."),
                              Qt::CTRL | Qt::Key_G, [this] { cmdPassword->click(); });
  // cmdGo's click is handled by the account commands, so this item only presses the button, and a
  // disabled button ignores the press.
  mnuPasswordsGoToWebAddress = item(mnuPasswords, "mnuPasswordsGoToWebAddress", QStringLiteral("Go to &Web Address"),
                                    Qt::CTRL | Qt::Key_B, [this] { cmdGo->click(); });
  mnuPasswords->addSeparator();
  mnuPasswordsExpired = item(mnuPasswords, "mnuPasswordsExpired", QStringLiteral("E&xpired Passwords..."), {},
                             hook(Command::PasswordsExpired));
  mnuPasswordsHealth = item(mnuPasswords, "mnuPasswordsHealth", QStringLiteral("Password &Health..."), {},
                            hook(Command::PasswordsHealth));
  mnuPasswords->addSeparator();
  mnuPasswordsDelete =
      item(mnuPasswords, "mnuPasswordsDelete", QStringLiteral("&Delete"), {}, hook(Command::PasswordsDelete));

  mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelpContents =
      item(mnuHelp, "mnuHelpContents", QStringLiteral("&Contents"), Qt::Key_F1, [this] { mnuHelpContentsClick(); });
  mnuHelpKeywordSearch = item(mnuHelp, "mnuHelpKeywordSearch", QStringLiteral("&Keyword Search"), {},
                              [this] { mnuHelpKeywordSearchClick(); });
  mnuHelp->addSeparator();
  mnuHelpWebsite =
      item(mnuHelp, "mnuHelpWebsite", QStringLiteral("Keyhaven &Website"), {}, [this] { mnuHelpWebsiteClick(); });
  mnuHelp->addSeparator();
  mnuHelpAbout =
      item(mnuHelp, "mnuHelpAbout", QStringLiteral("&About Keyhaven..."), {}, [this] { mnuHelpAboutClick(); });

  // F4 hides the window to the tray.
  auto* hide = new QAction(this);
  hide->setObjectName(QStringLiteral("actHideToTray"));
  // Added to the window rather than to a menu: the key works while the window is active though no
  // menu shows it.
  hide->setShortcut(Qt::Key_F4);
  hide->setShortcutContext(Qt::WindowShortcut);
  connect(hide, &QAction::triggered, this, &TfrmMain::HideToTray);
  addAction(hide);

  PopUpMenu1 = new QMenu(this);
  PopUpMenu1->setObjectName(QStringLiteral("PopUpMenu1"));
  mnuOpen = PopUpMenu1->addAction(QStringLiteral("&Open"));
  mnuOpen->setObjectName(QStringLiteral("mnuOpen"));
  // The tray menu's items: Open restores through guarded, Lock reports "tray" as its reason, and
  // Exit closes the window, which runs closeEvent.
  connect(mnuOpen, &QAction::triggered, this, [this] { guarded([this] { RestoreFromTray(); }); });
  mnuLock = PopUpMenu1->addAction(QStringLiteral("Lock"));
  mnuLock->setObjectName(QStringLiteral("mnuLock"));
  connect(mnuLock, &QAction::triggered, this, [this] { Lock(QStringLiteral("tray")); });
  PopUpMenu1->addSeparator();
  mnuExit = PopUpMenu1->addAction(QStringLiteral("E&xit"));
  mnuExit->setObjectName(QStringLiteral("mnuExit"));
  connect(mnuExit, &QAction::triggered, this, [this] { close(); });

}

// Every hover button plays the hover sound on mouse entry; its click runs through guarded, and an
// empty function leaves the click unconnected (cmdGo relies on this).
THoverButton* TfrmMain::button(const char* component, const QString& caption, const QString& hint,
                               const std::function<void()>& click) {
  auto* b = new THoverButton(QString::fromLatin1(component), caption, hint, this);
  connect(b, &THoverButton::mouseEntered, this, &TfrmMain::HoverSound);
  if (click) connect(b, &QToolButton::clicked, this, [this, click] { guarded(click); });
  return b;
}

void TfrmMain::buildToolbar() {
  auto hook = [this](Command c) { return [this, c] { Run(c); }; };
  // The toolbar is fixed in place: it cannot be moved or floated, and its toggle action is hidden.
  auto* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("pnlToolbar"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->toggleViewAction()->setVisible(false);
  // Without a context menu on the window there is no right-click menu through which the toolbar
  // could be hidden.
  setContextMenuPolicy(Qt::NoContextMenu);

  cmdAddGroup = button("cmdAddGroup", QStringLiteral("Add"), QStringLiteral("New Group"), hook(Command::GroupsNew));
  cmdEditGroup = button("cmdEditGroup", QStringLiteral("Edit"), QStringLiteral("Edit Group"), hook(Command::GroupsEdit));
  cmdDelGroup =
      button("cmdDelGroup", QStringLiteral("Delete"), QStringLiteral("Delete Group"), hook(Command::GroupsDelete));
  cmdOpen = button("cmdOpen", QStringLiteral("Open"), QStringLiteral("Open Database"), [this] { mnuFileOpenClick(); });
  cmdNew = button("cmdNew", QString(), QStringLiteral("New Database"), [this] { mnuFileNewClick(); });
  cmdOptions = button("cmdOptions", QStringLiteral("Options"), QStringLiteral("Options"), hook(Command::EditOptions));
  cmdReport = button("cmdReport", QStringLiteral("Reports"), QStringLiteral("Reports"), hook(Command::GroupsReports));
  cmdFind = button("cmdFind", QStringLiteral("Find"), QStringLiteral("Find"), hook(Command::EditFind));
  cmdLog = button("cmdLog", QStringLiteral("Log"), QStringLiteral("View Access Log"), hook(Command::EditLog));
  cmdExpire =
      button("cmdExpire", QStringLiteral("Expired"), QStringLiteral("Expired Passwords"), hook(Command::PasswordsExpired));
  // A plain tool button rather than a hover button, so it plays no hover sound; it takes the focus
  // by Tab only, not by a click.
  cmdSaveMemo = new QToolButton(this);
  cmdSaveMemo->setObjectName(QStringLiteral("cmdSaveMemo"));
  cmdSaveMemo->setAutoRaise(true);
  cmdSaveMemo->setFocusPolicy(Qt::TabFocus);
  cmdSaveMemo->setAccessibleName(QStringLiteral("Save"));
  cmdSaveMemo->setToolTip(QStringLiteral("Save (Ctrl+S)"));
  // With no picture file the button shows the word "Save" instead of an icon.
  if (QFile::exists(Resources::PicturePath(QStringLiteral("cmdSaveMemo"), false))) {
    QIcon save;
    save.addFile(Resources::PicturePath(QStringLiteral("cmdSaveMemo"), false), {}, QIcon::Normal);
    // The second picture is the Active state, shown while the pointer is over the button.
    save.addFile(Resources::PicturePath(QStringLiteral("cmdSaveMemo"), true), {}, QIcon::Active);
    cmdSaveMemo->setIcon(save);
    cmdSaveMemo->setIconSize(QSize(24, 24));
  } else {
    cmdSaveMemo->setText(QStringLiteral("Save"));
  }
  cmdSaveMemo->setEnabled(false);
  connect(cmdSaveMemo, &QToolButton::clicked, this, [this] { guarded([this] { Run(Command::SaveMemo); }); });
  cmdExit = button("cmdExit", QString(), QStringLiteral("Exit"), [this] { mnuFileExitClick(); });

  for (QWidget* w : std::initializer_list<QWidget*>{cmdAddGroup, cmdEditGroup, cmdDelGroup}) bar->addWidget(w);
  bar->addSeparator();
  for (QWidget* w : std::initializer_list<QWidget*>{cmdOpen, cmdNew}) bar->addWidget(w);
  bar->addSeparator();
  for (QWidget* w : std::initializer_list<QWidget*>{cmdOptions, cmdReport, cmdFind, cmdLog, cmdExpire}) bar->addWidget(w);
  bar->addSeparator();
  bar->addWidget(cmdSaveMemo);
  // The expanding spacer pushes the exit button to the toolbar's far end.
  auto* spacer = new QWidget(bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bar->addWidget(spacer);
  bar->addWidget(cmdExit);
}

// Builds the account list on the left and the detail page on the right, then creates accounts_
// last, once every widget it is given exists.
void TfrmMain::buildClientArea() {
  auto hook = [this](Command c) { return [this, c] { Run(c); }; };
  auto* client = new QWidget(this);
  auto* columns = new QHBoxLayout(client);
  columns->setContentsMargins(4, 4, 4, 4);

  // Left: the group row, the list row and the account list.
  auto* left = new QVBoxLayout;
  auto* groupRow = new QHBoxLayout;
  // The labels' mnemonics (Alt+letter) take the focus to their boxes; none
  // repeats a menu's letter or the Alt shortcuts of the menus.
  auto* lblGroup = new QLabel(QStringLiteral("Gr&oup"), client);
  cboGroup = new TDBLookupComboBox(client);
  cboGroup->setObjectName(QStringLiteral("cboGroup"));
  cboGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  lblGroup->setBuddy(cboGroup);
  groupRow->addWidget(lblGroup);
  groupRow->addWidget(cboGroup, 1);
  left->addLayout(groupRow);

  auto* listRow = new QHBoxLayout;
  auto* lblPasswords = new QLabel(QStringLiteral("Passwo&rds"), client);
  listRow->addWidget(lblPasswords);
  listRow->addStretch();
  cmdAdd = button("cmdAdd", QStringLiteral("Add"), QStringLiteral("Add Password"), hook(Command::PasswordsAdd));
  cmdEdit =
      button("cmdEdit", QStringLiteral("Edit"), QStringLiteral("Edit Password"), hook(Command::PasswordsEditDescription));
  cmdDelete =
      button("cmdDelete", QStringLiteral("Delete"), QStringLiteral("Delete Password"), hook(Command::PasswordsDelete));
  for (QWidget* w : std::initializer_list<QWidget*>{cmdAdd, cmdEdit, cmdDelete}) {
    // Each of these was made by button(), so the cast to its tool-button base is valid.
    static_cast<QToolButton*>(w)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    static_cast<QToolButton*>(w)->setIconSize(QSize(16, 16));
    listRow->addWidget(w);
  }
  left->addLayout(listRow);

  // The list binds itself to the accounts and handles its own keys, double
  // click and context menu through the account commands.
  GridDescription = new TAccountList(client);
  GridDescription->setObjectName(QStringLiteral("GridDescription"));
  GridDescription->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridDescription->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridDescription->setSelectionMode(QAbstractItemView::SingleSelection);
  // The window watches the list's resizes (for resizeRule) and its shortcut overrides (for
  // Ctrl+Z).
  GridDescription->installEventFilter(this);
  lblPasswords->setBuddy(GridDescription);
  GridDescription->setAccessibleName(QStringLiteral("Passwords"));
  left->addWidget(GridDescription, 1);
  columns->addLayout(left, 1);

  // Right: one page, "Password", over the background picture.
  pages_ = new QTabWidget(client);
  pages_->setObjectName(QStringLiteral("PageControl"));
  // The page keeps this width; a wider window gives the extra room to the list.
  pages_->setFixedWidth(kRightWidth);
  pagePassword_ = new QWidget;
  pagePassword_->setObjectName(QStringLiteral("tabPassword"));
  pages_->addTab(pagePassword_, QStringLiteral("Password"));
  // One page: its tab has nothing to switch to, so Tab passes it by.
  pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
  // The background picture lies under the detail boxes and lets clicks through; it stays hidden
  // until a database's background style is applied, and resizeRule keeps it the page's size.
  BackGround = new TBackgroundPanel(pagePassword_);
  BackGround->setObjectName(QStringLiteral("BackGround"));
  BackGround->setAttribute(Qt::WA_TransparentForMouseEvents);
  BackGround->lower();
  BackGround->hide();
  // The page's resizes also reach resizeRule.
  pagePassword_->installEventFilter(this);

  // The detail boxes; the account commands bind them to the current account.
  txtID = new TDBEdit(pagePassword_);
  txtID->setObjectName(QStringLiteral("txtID"));
  txtPassword = new TDBEditMove(pagePassword_);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  // Passwords longer than 100 characters cannot be typed into the box.
  txtPassword->setMaxLength(100);
  cmdPassword = button("cmdPassword", QString(), QStringLiteral("Generate Password"), hook(Command::GeneratePassword));
  DateExpire = new TDBDateBox(pagePassword_);
  DateExpire->setObjectName(QStringLiteral("DateExpire"));
  DateAssign = new TDBDateBox(pagePassword_);
  DateAssign->setObjectName(QStringLiteral("DateAssign"));
  txtURL = new TDBEdit(pagePassword_);
  txtURL->setObjectName(QStringLiteral("txtURL"));
  // Its click goes to the account commands.
  cmdGo = button("cmdGo", QString(), QStringLiteral("Go to Web Address"), {});
  MemoNotes = new TDBMemo(pagePassword_);
  MemoNotes->setObjectName(QStringLiteral("MemoNotes"));
  // Tab moves on from the notes as from every other box.
  MemoNotes->setTabChangesFocus(true);
  // Each detail box's Ctrl+Z is intercepted by eventFilter while the account is being edited.
  for (QWidget* box : std::initializer_list<QWidget*>{txtID, txtPassword, DateExpire, DateAssign, txtURL, MemoNotes})
    box->installEventFilter(this);

  auto* grid = new QGridLayout(pagePassword_);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(4);
  auto label = [this](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, pagePassword_);
    l->setBuddy(buddy);
    return l;
  };
  // Each row++ after a row's last widget moves to the next row: the password box and its button
  // share row 3 (column 0 and column 1), after which row becomes 4.
  int row = 0;
  grid->addWidget(label(QStringLiteral("&ID"), txtID), row++, 0, 1, 2);
  grid->addWidget(txtID, row++, 0, 1, 2);
  grid->addWidget(label(QStringLiteral("Pass&word"), txtPassword), row++, 0, 1, 2);
  grid->addWidget(txtPassword, row, 0);
  grid->addWidget(cmdPassword, row++, 1);
  // Each date box has the page's full width: the long date format
  // ("Wednesday, September 30, 2026") does not fit in half of it.
  grid->addWidget(label(QStringLiteral("Date E&xpires"), DateExpire), row++, 0, 1, 2);
  grid->addWidget(DateExpire, row++, 0, 1, 2);
  grid->addWidget(label(QStringLiteral("&Date Assigned"), DateAssign), row++, 0, 1, 2);
  grid->addWidget(DateAssign, row++, 0, 1, 2);
  grid->addWidget(label(QStringLiteral("We&b Address"), txtURL), row++, 0, 1, 2);
  grid->addWidget(txtURL, row, 0);
  grid->addWidget(cmdGo, row++, 1);
  grid->addWidget(label(QStringLiteral("&Notes"), MemoNotes), row++, 0, 1, 2);
  // The notes box takes whatever height the page has below the boxes above.
  MemoNotes->setMinimumHeight(40);
  // The stretch goes on the notes row, row 11 here (labels and boxes take rows 4 to 10), so only
  // the notes box grows with the page.
  grid->setRowStretch(row, 1);
  grid->addWidget(MemoNotes, row++, 0, 1, 2);
  columns->addWidget(pages_);

  setCentralWidget(client);

  // Every widget the account commands bind or enable is handed over in one struct, together with
  // the status panel they write to.
  const TAccountWidgets widgets{.mainWindow = this, .cboGroup = cboGroup, .GridDescription = GridDescription,
                                .txtID = txtID, .txtPassword = txtPassword, .DateExpire = DateExpire,
                                .DateAssign = DateAssign, .txtURL = txtURL, .MemoNotes = MemoNotes,
                                .cmdPassword = cmdPassword, .cmdGo = cmdGo, .statusPanel = statusPanel_};
  accounts_ = new TAccountCommands(dm_, widgets, this);
  // The list's context menu belongs to the account commands; the window keeps only a pointer to
  // it.
  PopupMenuGrid = accounts_->PopupMenuGrid();
}

void TfrmMain::buildTray() {
  // Without a system tray no icon is made: HideToTray then minimises, and minimising leaves the
  // window on the task bar.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(this);
  tray_->setObjectName(QStringLiteral("TrayIcon"));
  QIcon icon = Resources::AppIcon();
  // When the program's icon cannot be loaded, a standard style icon keeps the tray entry visible.
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
  tray_->setIcon(icon);
  tray_->setToolTip(QStringLiteral("Keyhaven"));
  // A double click restores; the context menu appears only while the window is hidden, since a
  // shown window has its own menus; other activations do nothing.
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) {
      guarded([this] { RestoreFromTray(); });
    } else if (reason == QSystemTrayIcon::Context) {
      if (!isVisible()) PopUpMenu1->popup(QCursor::pos());
    }
  });
  tray_->show();
}

// ---- states ------------------------------------------------------------------

void TfrmMain::SetDatabaseOpenState() { setDatabaseState(true); }

void TfrmMain::SetNoDatabaseState() { setDatabaseState(false); }

// With no database the Groups, Passwords and Edit menus vanish from the menu bar, while File and
// Help stay; mnuFileLock is disabled here too, and Lock turns it back on afterwards.
void TfrmMain::setDatabaseState(bool open) {
  SetCaption(open ? Caption::Short : Caption::None);
  for (QAction* a : {mnuFileChangeMasterPassword, mnuFileCloseDatabase, mnuFileLock, mnuLock, mnuFileImport,
                     mnuFileExport})
    a->setEnabled(open);
  for (QMenu* m : {mnuGroups, mnuPasswords, mnuEdit}) {
    m->menuAction()->setVisible(open);
    m->setEnabled(open);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{cmdAddGroup, cmdEditGroup, cmdDelGroup, cmdAdd, cmdDelete, cmdEdit,
                                                    cmdOptions, cmdReport, cmdPassword, cmdGo, cmdFind, cmdLog,
                                                    cmdExpire})
    w->setEnabled(open);
}

void TfrmMain::SetDetailControlsEnabled(bool enabled) { accounts_->SetDetailControlsEnabled(enabled); }

void TfrmMain::SetCaption(Caption kind) {
  // The native frame keeps its title bar, which gets no pointer events of its
  // own here: the title shows the display name, and the full path is the
  // tooltip of the menu bar and the status panel.
  const QString path = TDM::ReadAliasPath();
  // The leading space is part of the title; the tooltip below trims it off, and with no file the
  // tooltip is empty.
  const QString full = QStringLiteral(" Keyhaven - ") + path;
  switch (kind) {
    case Caption::Long:
      setWindowTitle(full);
      break;
    case Caption::Short:
      setWindowTitle(QStringLiteral(" Keyhaven - ") + TDM::DisplayName(path));
      break;
    case Caption::None:
      setWindowTitle(QStringLiteral(" Keyhaven"));
      break;
  }
  const QString tip = kind == Caption::None ? QString() : full.trimmed();
  menuBar()->setToolTip(tip);
  if (statusPanel_) statusPanel_->setToolTip(tip);
}

// Plays only when the button sound is on and a database is open, so the buttons are silent on the
// empty window.
void TfrmMain::HoverSound() {
  if (Settings::Sounds().buttons && DatabaseOpen()) Sounds::Play(QStringLiteral("MOVE"));
}

void TfrmMain::SetStatusText(const QString& text) { statusPanel_->setText(text); }

QString TfrmMain::StatusText() const { return statusPanel_->text(); }

// ---- commands of other units -------------------------------------------------

void TfrmMain::SetCommand(Command command, std::function<void()> run) {
  // The enum's value is the index; a second call for the same Command replaces the first function.
  commands_[static_cast<int>(command)] = std::move(run);
}

void TfrmMain::Run(Command command) {
  // Everything but help needs an open database.
  const bool needsDatabase =
      command != Command::HelpContents && command != Command::HelpKeywordSearch && command != Command::HelpClose;
  // Only the three help commands run without a database; any other command is ignored while none
  // is open.
  if (needsDatabase && !DatabaseOpen()) return;
  // An entry that was never set is an empty function, and the call is skipped.
  if (const auto& run = commands_[static_cast<int>(command)]) run();
}

void TfrmMain::installOwnCommands() {
  // The window's own commands: dialogs that take the data module and the window, and help.
  SetCommand(Command::EditOptions, [this] { ShowOptions(dm_, BackGround, txtPassword, this); });
  SetCommand(Command::EditLog, [this] { ShowLog(this); });
  SetCommand(Command::HelpContents, [this] { ShowHelpContents(this); });
  SetCommand(Command::HelpKeywordSearch, [this] { ShowHelpKeywordSearch(this, QString()); });
  SetCommand(Command::HelpClose, [] { CloseHelp(); });
  // Find, Expired Passwords and the expiry reminder may move to another account, so they run
  // inside goingToAccount.
  SetCommand(Command::EditFind, [this] { goingToAccount([this] { ShowFind(dm_, this); }); });
  SetCommand(Command::PasswordsExpired, [this] { goingToAccount([this] { ShowExpiredPasswords(dm_, this); }); });
  SetCommand(Command::RemindExpired, [this] { goingToAccount([this] { RemindExpiredPasswords(dm_, this); }); });
  SetCommand(Command::PasswordsHealth, [this] { ShowPasswordHealth(dm_, this); });
  SetCommand(Command::GeneratePassword, [this] { ShowPasswordGenerator(dm_, this); });
  SetCommand(Command::GroupsReports, [this] { ShowReportsDialog(dm_, this); });
}

// Each command calls accounts_, which has the window as its parent and so lives as long as the
// window.
void TfrmMain::installAccountCommands() {
  TAccountCommands* a = accounts_;
  SetCommand(Command::GroupsNew, [a] { a->mnuGroupsNewClick(); });
  SetCommand(Command::GroupsEdit, [a] { a->mnuGroupsEditClick(); });
  SetCommand(Command::GroupsDelete, [a] { a->mnuGroupsDeleteClick(); });
  SetCommand(Command::PasswordsAdd, [a] { a->mnuPasswordsAddClick(); });
  SetCommand(Command::PasswordsEditDescription, [a] { a->mnuPasswordsEditDescriptionClick(); });
  SetCommand(Command::PasswordsDelete, [a] { a->mnuPasswordsDeleteClick(); });
  SetCommand(Command::EditUndo, [a] { a->mnuEditUndoClick(); });
  SetCommand(Command::EditCut, [a] { a->mnuEditCutClick(); });
  SetCommand(Command::EditCopy, [a] { a->mnuEditCopyClick(); });
  SetCommand(Command::EditPaste, [a] { a->mnuEditPasteClick(); });
  SetCommand(Command::GoToWebAddress, [a] { a->cmdGoClick(); });
  SetCommand(Command::SaveMemo, [a] { a->cmdSaveMemoClick(); });
}

// Compares the current account before and after the dialog by PasswordID, taking -1 when the query
// is closed or the ID is missing or null: before 7 and after 12 with the focus in the password box
// moves the focus to the list.
void TfrmMain::goingToAccount(const std::function<void()>& dialog) {
  auto currentAccount = [this] {
    const TField* id = dm_.qryPasswords.Active() ? dm_.qryPasswords.FindField(QStringLiteral("PasswordID")) : nullptr;
    return id && !id->IsNull() ? id->AsInteger() : -1;
  };
  const int before = currentAccount();
  dialog();
  // The account gone to is selected in the list, which takes the focus: a
  // password box that had it would otherwise show the new account's
  // password unmasked.
  if (currentAccount() != before && focusWidget() == txtPassword) {
    GridDescription->setFocus();
    // The box is left as leaving it by the keyboard leaves it, also while
    // the window waits to be active again.
    accounts_->txtPasswordExit();
  }
}

// Every menu, button and tray command comes here, so their errors are shown by RunShowingErrors
// instead of propagating.
void TfrmMain::guarded(const std::function<void()>& command) { RunShowingErrors(this, command); }

// ---- database files -------------------------------------------------------------

bool TfrmMain::DatabaseOpen() const { return dm_.DB.Connected(); }

// Any failure from connecting through applying the options lands in the catch, which undoes the
// connection and the open state, plays the denied sound and logs the failed access; the name is
// read before the try so both log lines carry it. Returns whether the database is open.
bool TfrmMain::OpenDatabase(const QString& password) {
  TDatabase& DB = dm_.DB;
  const QString name = TDM::DisplayName(TDM::ReadAliasPath());
  try {
    ConnectDatabase(DB, password);
    SetDatabaseOpenState();
    SetDetailControlsEnabled(true);
    AccessGranted();
    AccessLog::Append(name, true);
    dm_.qryGroups.Open();
    dm_.qryPasswords.Open();
    dm_.qryOptions.Open();
    // The password is held only once the connection and the queries have opened.
    SetMasterPassword(password);
    ApplyBackgroundStyle(dm_, *BackGround);
    ApplyPasswordMask(dm_, *txtPassword);
    if (locked_) {
      // Unlocked: back to where the lock found the user.
      locked_ = false;
      Lock::ReturnTo(dm_, lockPlace_);
      ShowFromTray();
      return true;
    }
    // Only a fresh open shows the expiry reminder; an unlock returned above without it.
    Run(Command::RemindExpired);
    return true;
  } catch (...) {
    DB.ClearParams();
    // Nothing stays half open.
    DB.Close();
    SetNoDatabaseState();
    SetDetailControlsEnabled(false);
    AccessDenied();
    // Through guarded: a log that cannot be written shows its error and the open still reports
    // false.
    guarded([&name] { AccessLog::Append(name, false); });
    return false;
  }
}

void TfrmMain::CloseDatabase() {
  // The master password is needed only for the compaction below; it goes
  // when the database is really closed. A close that fails (a full disk
  // refusing the maintenance counter, say) leaves the database open, and the
  // prompt must still compare with the real password.
  struct Forget {
    TfrmMain* w;
    ~Forget() {
      if (!w->DatabaseOpen()) w->clearMasterPassword();
    }
  } forget{this};
  // Counted while the options are still open; the result decides whether the file is compacted
  // after the close.
  const bool compact = CountCloseForMaintenance(dm_.qryOptions);
  // The current row goes through Edit and Post before the close, but only when the list has at
  // least one row.
  if (dm_.qryPasswords.Active() && dm_.qryPasswords.RecordCount() >= 1) {
    dm_.qryPasswords.Edit();
    dm_.qryPasswords.Post();
  }
  dm_.DB.Close();
  // Compaction reads the file directly and needs masterPassword_, which the Forget guard above
  // wipes only after this, on the way out.
  if (compact) CompactDatabase(TDM::ReadAliasPath(), masterPassword_);
  forgetShownAccounts();
  SetStatusText(QString());
  BackGround->hide();
  SetDetailControlsEnabled(false);
  SetNoDatabaseState();
}

// The error text is captured inside the hourglass scope, so the cursor is normal again before any
// message box appears; processEvents without user input lets waiting repaints happen before the
// messages.
void TfrmMain::CompactDatabase(const QString& path, const QString& password) {
  QString result;
  QString failure;
  {
    WaitCursor wait;
    // A compaction that fails (a full disk) leaves the file as it was; the
    // error is shown and the close goes on.
    try {
      result = CompactDatabaseFile(path, password);
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  // An exception shows as an error; a returned text that starts with "Error" shows as information,
  // and any other result shows nothing.
  if (!failure.isEmpty())
    MessageBox::Error(this, failure);
  else if (result.left(5) == QStringLiteral("Error"))
    MessageBox::Information(this, result);
}

void TfrmMain::SetMasterPassword(const QString& password) {
  // Wipes any password held before, so two never coexist in memory.
  clearMasterPassword();
  // A copy of its own (not shared with the caller's), kept out of swap.
  masterPassword_ = QString(password.constData(), password.size());
  ProcessProtection::KeepOutOfSwap(masterPassword_);
  masterPasswordHeld_ = true;
}

// Shown detail text is forgotten, and the clipboard is cleared only if it still holds what the
// program put there.
void TfrmMain::forgetShownAccounts() {
  Lock::ForgetShownText({txtID, txtPassword, txtURL, MemoNotes});
  SecretClipboard::ClearIfStillHeld();
}

// Locks in a fixed order: open dialogs are cancelled, the current row is posted and its place
// remembered, the database closed and the password wiped, then the shown text and the window's
// state reset; the log line comes after, so a failing log cannot stop the lock. A window that was
// hidden stays hidden and gets no prompt until the tray is used.
void TfrmMain::Lock(const QString& reason) {
  if (!DatabaseOpen()) {
    // A lock during an unlock cancels it: the prompt starts again empty.
    if (locked_ && prompt_ && prompt_->isVisible()) {
      prompt_->reject();
      showUnlockPrompt();
    }
    return;
  }
  const QString name = TDM::DisplayName(TDM::ReadAliasPath());
  Lock::CancelDialogs();
  // The remembered place is what OpenDatabase returns to after a successful unlock.
  lockPlace_ = Lock::PostAndRemember(dm_);
  dm_.DB.Close();
  clearMasterPassword();
  forgetShownAccounts();
  SetStatusText(QString());
  BackGround->hide();
  SetDetailControlsEnabled(false);
  SetNoDatabaseState();
  // The command that locked is also the way back to the prompt.
  mnuFileLock->setEnabled(true);
  locked_ = true;
  try {
    AccessLog::AppendLocked(name, reason);
  } catch (...) {
    // A log that cannot be written does not keep the database open.
  }
  // A window the user had put away in the tray stays there: the tray brings
  // the prompt, as it brings the window.
  const bool wasShown = isVisible();
  // Without a tray the window stays visible (now empty), because nothing could bring it back
  // otherwise.
  if (TrayAvailable()) hide();
  // Cleared so that BringToFront does not mistake the locked window for one the user put away.
  hiddenInTray_ = 0;
  if (wasShown) showUnlockPrompt();
  ProcessProtection::WipeStack();
}

// Called by New and Open before a different file is chosen.
void TfrmMain::forgetLock() {
  // Another file: the locked one's place no longer applies.
  locked_ = false;
  lockPlace_ = Lock::TPlace();
}

// The prompt deletes itself when closed and is remembered in prompt_, which Lock and
// RestoreFromTray check for a visible prompt.
void TfrmMain::showUnlockPrompt() {
  // Shown without a loop of its own: the lock returns at once, and dialogs
  // it cancelled finish unwinding underneath.
  auto* prompt = new TfrmEnterMasterPassword(*this);
  prompt->setAttribute(Qt::WA_DeleteOnClose);
  prompt->setWindowModality(Qt::ApplicationModal);
  prompt_ = prompt;
  prompt->show();
}

// All three must hold: after a lock or a close both the flag and the connection are gone, so any
// typed text fails.
bool TfrmMain::MatchesMasterPassword(const QString& typed) const {
  return masterPasswordHeld_ && DatabaseOpen() && typed == masterPassword_;
}

void TfrmMain::clearMasterPassword() {
  // The flag goes first, so a check made during the wipe already sees no password.
  masterPasswordHeld_ = false;
  wipe(masterPassword_);
}

// Starts in the folder last used (SearchDir), else the program's folder; an accepted file's folder
// is saved for next time. A cancel or an empty selection returns an empty string, which every
// caller treats as no choice.
QString TfrmMain::runFileDialog(QFileDialog* dialog) {
  const QString dir = Settings::ReadText(QStringLiteral("SearchDir"), QStringLiteral("dir"), QString());
  dialog->setDirectory(!dir.isEmpty() ? dir : ProgramDirs::ProgramDirectory());
  if (dialog->exec() != QDialog::Accepted) return {};
  const QString file = dialog->selectedFiles().value(0);
  if (file.isEmpty()) return {};
  const QString chosenDir = QFileInfo(file).absolutePath();
  if (QFileInfo(chosenDir).isDir()) Settings::WriteText(QStringLiteral("SearchDir"), QStringLiteral("dir"), chosenDir);
  return file;
}

void TfrmMain::mnuFileNewClick() {
  const QString file = runFileDialog(SaveDialogDB);
  if (file.isEmpty()) return;
  forgetLock();
  // The chosen path is kept in newFilePath_ while the new-password dialog runs.
  newFilePath_ = file;
  TfrmNewMasterPassword dialog(*this);
  dialog.exec();
}

void TfrmMain::mnuFileOpenClick() {
  // The previous choice is cleared, so the dialog opens without a preselected file.
  OpenDialogDB->selectFile(QString());
  const QString file = runFileDialog(OpenDialogDB);
  if (file.isEmpty()) return;
  forgetLock();
  {
    WaitCursor wait;
    if (DatabaseOpen()) CloseDatabase();
    TDM::StoreAliasPath(file);
    SetCaption(Caption::Short);
    // A newly chosen file is not hidden in the tray, whatever the old one was.
    hiddenInTray_ = 0;
  }
  // Asked after the hourglass scope ends, so the prompt does not show under the wait cursor.
  ShowPrompt();
}

void TfrmMain::mnuFileCloseDatabaseClick() {
  if (DatabaseOpen()) CloseDatabase();
}

void TfrmMain::mnuFileImportClick() {
  if (DatabaseOpen()) TfrmImport::Run(dm_, this);
}

void TfrmMain::mnuFileExportClick() {
  if (!DatabaseOpen()) return;
  TfrmExport dialog(dm_, this);
  dialog.exec();
}

void TfrmMain::mnuFileChangeMasterPasswordClick() {
  if (!DatabaseOpen()) return;
  TfrmChangePassword dialog(*this);
  dialog.exec();
}

void TfrmMain::mnuFileExitClick() { close(); }

void TfrmMain::ShowPrompt() {
  // A prompt already showing is reused: the method returns rather than opening a second one.
  if (prompt_ && prompt_->isVisible()) return;
  TfrmEnterMasterPassword prompt(*this);
  prompt_ = &prompt;
  prompt.exec();
}

// An existing current file goes straight to the prompt; otherwise the welcome dialog appears, and
// accepting it starts a new database.
void TfrmMain::StartUp() {
  if (TDM::CurrentFileExists()) {
    ShowPrompt();
    return;
  }
  TfrmWelcome welcome(this);
  if (welcome.exec() == QDialog::Accepted) guarded([this] { mnuFileNewClick(); });
}

// ---- sounds ----------------------------------------------------------------------

void TfrmMain::AccessGranted() {
  if (Settings::Sounds().access) Sounds::Play(QStringLiteral("GRANT"));
}

// Failures are counted only while access sounds are on: the first three play DENY, the 4th to
// 1000th BUZZ, and after that none is played.
void TfrmMain::AccessDenied() {
  if (!Settings::Sounds().access) return;
  ++failedAttempts_;
  if (failedAttempts_ < 4)
    Sounds::Play(QStringLiteral("DENY"));
  else if (failedAttempts_ <= 1000)
    Sounds::Play(QStringLiteral("BUZZ"));
}

// ---- tray ------------------------------------------------------------------------

bool TfrmMain::TrayAvailable() const { return tray_ && tray_->isVisible(); }

// hiddenInTray_ records that the user put the window away, which BringToFront respects.
void TfrmMain::HideToTray() {
  if (!TrayAvailable()) {
    // Without a tray the window could not come back: minimise it instead.
    showMinimized();
    return;
  }
  hiddenInTray_ = 1;
  hide();
}

// Drops the minimised state while adding the active one, so the window comes back at its normal
// size and in front.
void TfrmMain::ShowFromTray() {
  hiddenInTray_ = 0;
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

// A locked window brings its prompt; a window put in the tray stays there; a minimised one is
// restored before it is raised.
void TfrmMain::BringToFront() {
  if (locked_) {
    RestoreFromTray();
    return;
  }
  if (HiddenInTray()) return;
  if (isMinimized()) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
  raise();
  activateWindow();
}

// While locked a prompt is reused or made and brought to the front; otherwise a visible window
// needs nothing. With a database open, a prompt already showing for this file is left alone, and
// the pwdsystray option asks the password first, in which case the window is not shown here.
void TfrmMain::RestoreFromTray() {
  if (locked_) {
    if (!prompt_ || !prompt_->isVisible()) showUnlockPrompt();
    prompt_->raise();
    prompt_->activateWindow();
    return;
  }
  if (isVisible()) return;
  if (DatabaseOpen()) {
    if (prompt_ && prompt_->isVisible() &&
        prompt_->windowTitle() == TfrmEnterMasterPassword::CaptionFor(TDM::ReadAliasPath()))
      return;
    TField* ask = dm_.qryOptions.Active() ? dm_.qryOptions.FindField(QStringLiteral("pwdsystray")) : nullptr;
    if (ask && ask->AsBoolean()) {
      ShowPrompt();
      return;
    }
  }
  ShowFromTray();
}

// ---- events ------------------------------------------------------------------------

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only with a tray: otherwise minimising stays an ordinary minimise.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable()) {
    // Minimising hides the window to the tray instead (no task-bar button).
    QTimer::singleShot(0, this, [this] {
      // Deferred to the next event-loop turn and checked again, since the window may have been
      // restored by then; the minimised flag is cleared after hiding so that a later show brings
      // the window back normal.
      if (!isMinimized()) return;
      hiddenInTray_ = 1;
      hide();
      setWindowState(windowState() & ~Qt::WindowMinimized);
    });
  }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Through guarded: a close that fails shows its error and the program still exits.
  guarded([this] {
    if (DatabaseOpen()) CloseDatabase();
  });
  if (tray_) tray_->hide();
  // Help is closed through Run, which allows it without a database.
  Run(Command::HelpClose);
  event->accept();
  // Emitted after the event is accepted, once the database, tray and help are dealt with.
  emit closed();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Either watched widget's resize keeps the column and the background picture fitted.
  if (event->type() == QEvent::Resize && (watched == GridDescription || watched == pagePassword_)) resizeRule();
  // A detail box would keep Ctrl+Z for its own one-box undo; while the
  // account is being edited the key goes to Edit, Undo instead.
  if (event->type() == QEvent::ShortcutOverride && mnuEditUndo->isEnabled() &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
    // Ignoring the override and consuming the event hands the key to the shortcut system, so Edit,
    // Undo runs and the box's own undo does not; when Undo is disabled the box keeps its key.
    event->ignore();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::resizeRule() {
  // The list's one column fills the list but for 20 pixels (the notes box
  // follows the page's height through its layout).
  GridDescription->setColumnWidth(0, std::max(20, GridDescription->width() - 20));
  BackGround->setGeometry(pagePassword_->rect());
}

void TfrmMain::centreOnScreen() {
  // The window's own screen, else the primary one; with neither the window stays where it is.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Centred in the screen's free area: 1920 by 1040 at the origin and a 612 by 464 window give the
  // position 654, 288.
  move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// ---- help --------------------------------------------------------------------------

void TfrmMain::mnuHelpContentsClick() { Run(Command::HelpContents); }

void TfrmMain::mnuHelpKeywordSearchClick() { Run(Command::HelpKeywordSearch); }

void TfrmMain::mnuHelpWebsiteClick() { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kWebsite))); }

void TfrmMain::mnuHelpAboutClick() {
  // The hourglass covers only building the About dialog and is restored before it runs, so it is
  // not shown while the dialog is open.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TfrmAbout about(this);
  QApplication::restoreOverrideCursor();
  about.exec();
}
