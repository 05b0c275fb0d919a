/*
 * A dialog that exports accounts to a KeePass 2 XML or CSV file, covering either the whole
 * database or only the ticked groups. Export refuses an empty choice of groups, asks for
 * confirmation against the plain-text warning, then offers a save dialog with a name based on the
 * current file. It hands format, path and groups to interop::ExportDatabase, reports the count it
 * returns and closes. Declining any step, or an error from the export, leaves the dialog open.
 */
#include "Export.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "MessageBox.h"
#include "data/DataModule.h"
#include "data/interop/Exporter.h"

// Shown in a warning box with OK and Cancel; anything but OK stops the export.
const QString TfrmExport::kWarning = QStringLiteral(
    "The exported file will hold every password of the exported accounts in plain text: anyone who can read the "
    "file can read them all.\r\n\r\nKeep it somewhere safe and delete it when you no longer need it.\r\n\r\n"
    "Export now?");

TfrmExport::TfrmExport(TDM& dm, QWidget* mainWindow) : QDialog(mainWindow), dm_(dm) {
  setObjectName(QStringLiteral("frmExport"));
  setWindowTitle(QStringLiteral(" Export Accounts"));
  auto* root = new QVBoxLayout(this);

  auto* grpFormat = new QGroupBox(QStringLiteral("Format"), this);
  auto* format = new QVBoxLayout(grpFormat);
  optKeePassXml = new QRadioButton(QStringLiteral("&KeePass 2 XML (KeePassXC and KeePass import it)"), grpFormat);
  optKeePassXml->setObjectName(QStringLiteral("optKeePassXml"));
  optKeePassXml->setChecked(true);
  optCsv = new QRadioButton(QStringLiteral("&CSV (KeePassXC's columns, then the dates)"), grpFormat);
  optCsv->setObjectName(QStringLiteral("optCsv"));
  format->addWidget(optKeePassXml);
  format->addWidget(optCsv);
  root->addWidget(grpFormat);

  auto* grpGroups = new QGroupBox(QStringLiteral("Accounts"), this);
  auto* groups = new QVBoxLayout(grpGroups);
  // The whole database is the starting choice; the group list stays disabled until Chosen groups
  // is picked.
  optAllGroups = new QRadioButton(QStringLiteral("The &whole database"), grpGroups);
  optAllGroups->setObjectName(QStringLiteral("optAllGroups"));
  optAllGroups->setChecked(true);
  optChosenGroups = new QRadioButton(QStringLiteral("C&hosen groups:"), grpGroups);
  optChosenGroups->setObjectName(QStringLiteral("optChosenGroups"));
  lstGroups = new QListWidget(grpGroups);
  lstGroups->setObjectName(QStringLiteral("lstGroups"));
  lstGroups->setEnabled(false);
  lstGroups->setMinimumHeight(120);
  // Items can be ticked but not selected. If reading the names throws, the error is shown and the
  // list keeps what it had so far.
  RunShowingErrors(this, [&] {
    for (const QString& name : interop::GroupNames(dm_)) {
      auto* item = new QListWidgetItem(name, lstGroups);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  });
  // Ticking Chosen groups enables the list, and picking the whole database disables it again.
  connect(optChosenGroups, &QRadioButton::toggled, lstGroups, &QWidget::setEnabled);
  groups->addWidget(optAllGroups);
  groups->addWidget(optChosenGroups);
  groups->addWidget(lstGroups);
  root->addWidget(grpGroups);

  cmdExport = new QPushButton(QStringLiteral("&Export..."), this);
  cmdExport->setObjectName(QStringLiteral("cmdExport"));
  cmdExport->setDefault(true);
  cmdCancel = DialogButton(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);
  root->addLayout(ButtonRow({cmdExport, cmdCancel}));
  connect(cmdExport, &QPushButton::clicked, this, &TfrmExport::cmdExportClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

  SaveDialogExport = new QFileDialog(this, QStringLiteral("Export Accounts"));
  SaveDialogExport->setObjectName(QStringLiteral("SaveDialogExport"));
  // Qt's own file dialog is used rather than the platform's.
  SaveDialogExport->setOption(QFileDialog::DontUseNativeDialog);
  SaveDialogExport->setFileMode(QFileDialog::AnyFile);
  SaveDialogExport->setAcceptMode(QFileDialog::AcceptSave);

  setMinimumWidth(360);
  CentreOnMainWindow(this, mainWindow);
}

void TfrmExport::cmdExportClick() {
  // The list stays empty for the whole database. With chosen groups an empty list is refused just
  // below, so an empty list reaches ExportDatabase only for the whole database.
  QStringList groups;
  if (optChosenGroups->isChecked()) {
    for (int i = 0; i < lstGroups->count(); ++i)
      if (lstGroups->item(i)->checkState() == Qt::Checked) groups.append(lstGroups->item(i)->text());
    if (groups.isEmpty()) {
      MessageBox::Information(this, QStringLiteral("Tick the groups to export."));
      return;
    }
  }
  if (MessageBox::Show(this, QMessageBox::Warning, kWarning, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
    return;

  const bool xml = optKeePassXml->isChecked();
  SaveDialogExport->setNameFilter(xml ? QStringLiteral("KeePass 2 XML (*.xml)") : QStringLiteral("CSV (*.csv)"));
  // The default suffix is added when a name is typed without one, for example "vault" becomes
  // "vault.xml".
  SaveDialogExport->setDefaultSuffix(xml ? QStringLiteral("xml") : QStringLiteral("csv"));
  SaveDialogExport->selectFile(TDM::DisplayName(TDM::ReadAliasPath()) + (xml ? ".xml" : ".csv"));
  // Stops when the save dialog is cancelled or returns no file.
  if (SaveDialogExport->exec() != QDialog::Accepted || SaveDialogExport->selectedFiles().isEmpty()) return;
  const QString file = SaveDialogExport->selectedFiles().first();

  int count = 0;
  if (!RunShowingErrors(this, [&] {
        count = interop::ExportDatabase(dm_, file, xml ? interop::ExportFormat::KeePassXml : interop::ExportFormat::Csv,
                                        groups);
      }))
    return;
  // Singular only for one: a count of 3 to a path ending in vault.csv reads "3 accounts exported
  // to vault.csv."
  MessageBox::Information(this, QStringLiteral("%1 exported to %2.")
                                    .arg(count == 1 ? QStringLiteral("1 account") : QStringLiteral("%1 accounts").arg(count),
                                         QFileInfo(file).fileName()));
  accept();
}
