/*
 * Shows a Health::TReport that ShowPasswordHealth reads and checks before the window exists, so
 * the list is fixed while the window is open. fillList adds one row per entry and stores the
 * entry's index in the row. Go to Account and Enter map the current row back to its entry and move
 * the main window there. Print builds the health report layout, shows it in a modal preview and
 * emits previewCreated before the preview opens.
 */
#include "Health.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "data/AccountNavigation.h"
#include "data/DataModule.h"
#include "report/HealthReport.h"
#include "report/PrintPreview.h"
#include "report/ReportEngine.h"

namespace {
// Widths of Problems, Account, Group and Details, which also set the list's fixed width.
constexpr int kColumnWidths[] = {110, 150, 160, 340};
constexpr int kVisibleRows = 14;
}  // namespace

TfrmHealth::TfrmHealth(TDM& dm, QWidget* mainWindow, Health::TReport report)
    : QDialog(mainWindow), dm_(dm), report_(std::move(report)) {
  setObjectName(QStringLiteral("frmHealth"));
  setWindowTitle(QStringLiteral(" Password Health"));
  buildForm();
  fillList();
  setFixedSize(sizeHint());
  CentreOnMainWindow(this, mainWindow);
  lstHealth->setFocus();
}

void TfrmHealth::buildForm() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);

  lblSummary = new QLabel(this);
  lblSummary->setObjectName(QStringLiteral("lblSummary"));
  QFont bold = lblSummary->font();
  bold.setBold(true);
  lblSummary->setFont(bold);
  lblCounts = new QLabel(this);
  lblCounts->setObjectName(QStringLiteral("lblCounts"));
  root->addWidget(lblSummary);
  root->addWidget(lblCounts);

  lstHealth = new QTreeWidget(this);
  lstHealth->setObjectName(QStringLiteral("lstHealth"));
  lstHealth->setAccessibleName(QStringLiteral("Accounts needing attention"));
  lstHealth->setHeaderLabels(
      {QStringLiteral("Problems"), QStringLiteral("Account"), QStringLiteral("Group"), QStringLiteral("Details")});
  lstHealth->setRootIsDecorated(false);
  lstHealth->setUniformRowHeights(true);
  lstHealth->setAllColumnsShowFocus(true);
  lstHealth->setSelectionMode(QAbstractItemView::SingleSelection);
  lstHealth->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstHealth->header()->setSectionsClickable(false);
  lstHealth->header()->setSectionsMovable(false);
  lstHealth->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // For example, 110 + 150 + 160 + 340 = 760, plus twice the frame width plus 20 (782 with a 1 px
  // frame).
  int width = 2 * lstHealth->frameWidth() + 20;
  for (int i = 0; i < 4; ++i) {
    lstHealth->setColumnWidth(i, kColumnWidths[i]);
    width += kColumnWidths[i];
  }
  // Each row is taken as the font height plus 6, so the list shows 14 rows under its header.
  const int row = lstHealth->fontMetrics().height() + 6;
  lstHealth->setFixedSize(width, kVisibleRows * row + lstHealth->header()->sizeHint().height());
  root->addWidget(lstHealth);

  cmdGO = DialogButton(QStringLiteral("Go to Account"), QStringLiteral("cmdGO"), this);
  cmdPrint = DialogButton(QStringLiteral("Print..."), QStringLiteral("cmdPrint"), this);
  cmdClose = DialogButton(QStringLiteral("Close"), QStringLiteral("cmdClose"), this);
  root->addLayout(ButtonRow({cmdGO, cmdPrint, cmdClose}));

  connect(cmdGO, &QPushButton::clicked, this, &TfrmHealth::cmdGOClick);
  connect(cmdPrint, &QPushButton::clicked, this, &TfrmHealth::cmdPrintClick);
  connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstHealth, &QTreeWidget::itemDoubleClicked, this, [this] { cmdGOClick(); });
  lstHealth->installEventFilter(this);
}

void TfrmHealth::fillList() {
  lblSummary->setText(report_.SummaryText());
  lblCounts->setText(report_.CountsText());
  for (std::size_t i = 0; i < report_.entries.size(); ++i) {
    const Health::TEntry& e = report_.entries[i];
    auto* item = new QTreeWidgetItem(lstHealth, {e.ProblemText(), e.description, e.group, e.Details()});
    // The entry's index travels with the row, so Go finds the entry from the row.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    item->setToolTip(3, e.Details());
  }
  // The first row is made current so Enter or Go works at once.
  if (lstHealth->topLevelItemCount() > 0) lstHealth->setCurrentItem(lstHealth->topLevelItem(0));
  // An empty report disables Go and Print.
  cmdGO->setEnabled(!report_.entries.empty());
  cmdPrint->setEnabled(!report_.entries.empty());
}

bool TfrmHealth::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lstHealth && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter on the list does the same as Go to Account.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      cmdGOClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmHealth::cmdGOClick() {
  const QTreeWidgetItem* item = lstHealth->currentItem();
  if (!item) return;
  const Health::TEntry& e = report_.entries[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())];
  // The window closes only if navigation succeeded.
  if (RunShowingErrors(this, [&] { AccountNavigation::GoToAccount(dm_, e.groupId, e.group, e.passwordId); })) accept();
}

void TfrmHealth::cmdPrintClick() {
  // The method is public, so it checks for an empty report itself.
  if (report_.entries.empty()) return;
  RunShowingErrors(this, [&] {
    THealthReport layout(report_);
    TfrmPrintPreview preview(this);
    preview.ppViewer1->setDocument(ProduceReport(layout.ppRptHealth));
    // Emitted before exec so a receiver sees the preview before it blocks.
    emit previewCreated(&preview);
    preview.exec();
  });
}

void ShowPasswordHealth(TDM& dm, QWidget* mainWindow) {
  if (!dm.DB.Connected()) return;
  Health::TReport report;
  // Errors are shown over the main window; if reading fails, no health window opens.
  const bool read = RunShowingErrors(mainWindow, [&] {
    std::vector<Health::TAccount> accounts = Health::ReadAccounts(dm);
    // Today's date and the ExpiringDays threshold decide which passwords count as expired or
    // expiring.
    report = Health::Check(accounts, QDate::currentDate(), Health::ExpiringDays());
  });
  if (!read) return;
  TfrmHealth dialog(dm, mainWindow, std::move(report));
  dialog.exec();
}
