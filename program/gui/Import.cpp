/*
 * Run asks for an existing export file and opens the import window on it. The constructor reads
 * the file's bytes once and tries to recognise the format from a UTF-8 (or byte-order-mark)
 * decoding; the column controls are shown only for an unrecognised CSV. For that CSV, each change
 * to the encoding, separator, quote, header row or rows to skip rebuilds the preview and refills
 * the eight field boxes. mapping() turns the controls into a CsvMapping that both the preview and
 * readSource() use, and cmdImportClick reads the source, imports it, shows the summary and closes.
 */
#include "Import.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "DialogPlacement.h"
#include "ImportReport.h"
#include "MessageBox.h"
#include "data/DataModule.h"
#include "data/interop/Exporter.h"
#include "data/interop/Importer.h"
#include "data/interop/SourceText.h"

using namespace interop;

namespace {

// Sources this large show a progress window that can cancel.
constexpr qsizetype kProgressFrom = 1000;

// kFieldNames and kFieldMembers are parallel arrays: entry i names a field and points at the
// CsvMapping member that holds its column, so both must keep the same order and the same eight
// entries as cboFields.
const char* const kFieldNames[] = {"Group", "Description", "ID", "Password", "Web Address", "Notes", "Date Assigned",
                                   "Date Expires"};
// Pointers to members let mapping() and refreshPreview() read and write the i-th field's column as
// m.*kFieldMembers[i] in a single loop.
constexpr int CsvMapping::*kFieldMembers[] = {&CsvMapping::group,    &CsvMapping::description, &CsvMapping::login,
                                              &CsvMapping::password, &CsvMapping::url,         &CsvMapping::notes,
                                              &CsvMapping::assigned, &CsvMapping::expires};

// For KnownCsv the layout's name is shown, so detected.layout must be non-null for that format.
QString formatText(const DetectedFormat& detected) {
  switch (detected.format) {
    case SourceFormat::KnownCsv: return QString::fromLatin1(detected.layout->name);
    case SourceFormat::KeePassXml: return QStringLiteral("KeePass XML");
    case SourceFormat::BitwardenJson: return QStringLiteral("Bitwarden JSON");
    case SourceFormat::OtherCsv: break;
  }
  // OtherCsv leaves the switch and gets this text, which sends the user to the Columns group that
  // only this format shows.
  return QStringLiteral("CSV of another program: match its columns to Keyhaven's fields below");
}

}  // namespace

// Nothing is shown when no database is connected, and nothing happens when the file dialog is
// cancelled.
void TfrmImport::Run(TDM& dm, QWidget* mainWindow) {
  if (!dm.DB.Connected()) return;
  QFileDialog dialog(mainWindow, QStringLiteral("Import Accounts"));
  dialog.setObjectName(QStringLiteral("OpenDialogImport"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilters({QStringLiteral("Password exports (*.csv *.xml *.json)"), QStringLiteral("All files (*)")});
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The window lives on the stack for exec() and is destroyed once the user closes it.
  TfrmImport window(dm, dialog.selectedFiles().first(), mainWindow);
  window.exec();
}

TfrmImport::TfrmImport(TDM& dm, const QString& file, QWidget* mainWindow) : QDialog(mainWindow), dm_(dm), file_(file) {
  setObjectName(QStringLiteral("frmImport"));
  setWindowTitle(QStringLiteral(" Import Accounts"));
  // The form is built first so that the labels and boxes exist before the reading below sets them.
  buildForm();
  QString problem;
  try {
    // A read failure skips readable_ = true and leaves detected_ as default-built, with the
    // error's message kept in problem.
    bytes_ = ReadSourceFile(file_);
    // The recognition reads the text as UTF-8 (or as its byte-order mark
    // says); a CSV in another encoding is still previewed below.
    try {
      detected_ = DetectFormat(DecodeSourceText(bytes_, TextEncoding::Utf8));
    } catch (const EImportError&) {
      // When decoding or recognition throws, the file counts as an unrecognised CSV with no
      // layout, so the user can still try another encoding in the preview.
      detected_ = {SourceFormat::OtherCsv, nullptr};
    }
    readable_ = true;
  } catch (const EImportError& e) {
    problem = e.message();
  }
  lblFormat->setText(readable_ ? formatText(detected_) : problem);
  // other holds only for a readable, unrecognised CSV; the recycle-bin choice is shown only for
  // recognised formats.
  const bool other = readable_ && detected_.format == SourceFormat::OtherCsv;
  grpColumns->setVisible(other);
  chkRecycleBin->setVisible(readable_ && detected_.format != SourceFormat::OtherCsv);
  // Index 2 is the UTF-16 entry. Changing the index emits the signal connected in buildForm, which
  // already refreshes the preview once.
  if (other && HasUtf16Mark(bytes_)) cboEncoding->setCurrentIndex(2);
  cmdImport->setEnabled(readable_);
  // This covers the case where the encoding stayed at UTF-8 and no signal fired.
  if (other) refreshPreview();
  adjustSize();
  CentreOnMainWindow(this, mainWindow);
  // The error box comes after the window has been placed, and the window still opens with Import
  // disabled.
  if (!problem.isEmpty()) MessageBox::Error(this, problem);
}

void TfrmImport::buildForm() {
  auto* root = new QVBoxLayout(this);
  auto* head = new QFormLayout;
  auto* lblFile = new QLabel(QFileInfo(file_).fileName(), this);
  lblFile->setObjectName(QStringLiteral("lblFile"));
  lblFile->setToolTip(file_);
  head->addRow(QStringLiteral("File:"), lblFile);
  lblFormat = new QLabel(this);
  lblFormat->setObjectName(QStringLiteral("lblFormat"));
  lblFormat->setWordWrap(true);
  head->addRow(QStringLiteral("Format:"), lblFormat);
  root->addLayout(head);

  auto* grpGroups = new QGroupBox(QStringLiteral("Groups"), this);
  auto* groups = new QGridLayout(grpGroups);
  optFolders = new QRadioButton(QStringLiteral("From the file's &folders (created when missing)"), grpGroups);
  optFolders->setObjectName(QStringLiteral("optFolders"));
  optFolders->setChecked(true);
  chkLastPart = new QCheckBox(QStringLiteral("Name nested folders by their &last part only"), grpGroups);
  chkLastPart->setObjectName(QStringLiteral("chkLastPart"));
  optOneGroup = new QRadioButton(QStringLiteral("All into &one group:"), grpGroups);
  optOneGroup->setObjectName(QStringLiteral("optOneGroup"));
  cboGroup = new QComboBox(grpGroups);
  cboGroup->setObjectName(QStringLiteral("cboGroup"));
  cboGroup->setEditable(true);
  cboGroup->setMinimumWidth(200);
  // A failure while filling the group list is reported by RunShowingErrors instead of stopping the
  // form; the data module's current group becomes the default target.
  RunShowingErrors(this, [&] {
    cboGroup->addItems(GroupNames(dm_));
    if (dm_.qryGroups.Active())
      cboGroup->setCurrentText(dm_.qryGroups.FieldByName(QStringLiteral("Name")).AsString());
  });
  // Disabled until "one group" is chosen; the toggled handler below enables either cboGroup or
  // chkLastPart, never both.
  cboGroup->setEnabled(false);
  chkRecycleBin = new QCheckBox(QStringLiteral("Include the &recycle bin"), grpGroups);
  chkRecycleBin->setObjectName(QStringLiteral("chkRecycleBin"));
  groups->addWidget(optFolders, 0, 0, 1, 3);
  // The naming of nested folders belongs to the first choice: indented.
  groups->addWidget(chkLastPart, 1, 0, 1, 3);
  chkLastPart->setStyleSheet(QStringLiteral("QCheckBox { margin-left: 22px; }"));
  groups->addWidget(optOneGroup, 2, 0);
  groups->addWidget(cboGroup, 2, 1);
  groups->setColumnStretch(2, 1);
  groups->addWidget(chkRecycleBin, 3, 0, 1, 3);
  connect(optOneGroup, &QRadioButton::toggled, this, [this](bool one) {
    cboGroup->setEnabled(one);
    chkLastPart->setEnabled(!one);
  });
  root->addWidget(grpGroups);

  grpColumns = new QGroupBox(QStringLiteral("Columns"), this);
  grpColumns->setObjectName(QStringLiteral("grpColumns"));
  auto* columns = new QVBoxLayout(grpColumns);
  auto* reading = new QHBoxLayout;
  auto labelled = [&](const QString& caption, QWidget* box) {
    auto* label = new QLabel(caption, grpColumns);
    label->setBuddy(box);
    reading->addWidget(label);
    reading->addWidget(box);
  };
  cboEncoding = new QComboBox(grpColumns);
  cboEncoding->setObjectName(QStringLiteral("cboEncoding"));
  // mapping() casts this box's index straight to TextEncoding, so the order of these entries must
  // match that enum's values.
  cboEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("Windows-1252"), QStringLiteral("UTF-16")});
  labelled(QStringLiteral("&Encoding:"), cboEncoding);
  cboSeparator = new QComboBox(grpColumns);
  cboSeparator->setObjectName(QStringLiteral("cboSeparator"));
  // The order matches the string ",;\t" that mapping() indexes with this box's index.
  cboSeparator->addItems({QStringLiteral("Comma"), QStringLiteral("Semicolon"), QStringLiteral("Tab")});
  labelled(QStringLiteral("&Separator:"), cboSeparator);
  cboQuote = new QComboBox(grpColumns);
  cboQuote->setObjectName(QStringLiteral("cboQuote"));
  // Each entry is one character, and mapping() takes only the first character of the current text.
  cboQuote->addItems({QStringLiteral("\""), QStringLiteral("'")});
  labelled(QStringLiteral("&Quote:"), cboQuote);
  spnSkip = new QSpinBox(grpColumns);
  spnSkip->setObjectName(QStringLiteral("spnSkip"));
  spnSkip->setRange(0, 100);
  labelled(QStringLiteral("Rows to s&kip:"), spnSkip);
  chkHeaderRow = new QCheckBox(QStringLiteral("First row holds column &names"), grpColumns);
  chkHeaderRow->setObjectName(QStringLiteral("chkHeaderRow"));
  chkHeaderRow->setChecked(true);
  reading->addWidget(chkHeaderRow);
  reading->addStretch();
  columns->addLayout(reading);

  grdPreview = new QTableWidget(grpColumns);
  grdPreview->setObjectName(QStringLiteral("grdPreview"));
  grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdPreview->setMinimumSize(640, 160);
  grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 6);
  columns->addWidget(grdPreview);

  auto* fields = new QGridLayout;
  // Eight boxes are laid out four per row: for i = 5 the label goes to row 1, column 2, and the
  // box to row 1, column 3.
  for (int i = 0; i < 8; ++i) {
    auto* box = new QComboBox(grpColumns);
    // Spaces are dropped from the object name, so "Web Address" gives cboFieldWebAddress.
    box->setObjectName(QStringLiteral("cboField%1").arg(QString::fromLatin1(kFieldNames[i]).remove(QLatin1Char(' '))));
    auto* label = new QLabel(QString::fromLatin1(kFieldNames[i]) + QLatin1Char(':'), grpColumns);
    label->setBuddy(box);
    fields->addWidget(label, i / 4, (i % 4) * 2);
    fields->addWidget(box, i / 4, (i % 4) * 2 + 1);
    fields->setColumnStretch((i % 4) * 2 + 1, 1);
    cboFields[static_cast<std::size_t>(i)] = box;
  }
  columns->addLayout(fields);
  root->addWidget(grpColumns);

  // Each reading option rebuilds the preview when it changes; the field boxes are not connected,
  // because choosing a column does not change the table.
  for (QComboBox* box : {cboEncoding, cboSeparator, cboQuote})
    connect(box, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
  connect(chkHeaderRow, &QCheckBox::toggled, this, [this] { refreshPreview(); });
  connect(spnSkip, &QSpinBox::valueChanged, this, [this] { refreshPreview(); });

  cmdImport = new QPushButton(QStringLiteral("&Import"), this);
  cmdImport->setObjectName(QStringLiteral("cmdImport"));
  cmdImport->setDefault(true);
  cmdCancel = DialogButton(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);
  root->addLayout(ButtonRow({cmdImport, cmdCancel}));
  connect(cmdImport, &QPushButton::clicked, this, &TfrmImport::cmdImportClick);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

CsvMapping TfrmImport::mapping() const {
  CsvMapping m;
  m.encoding = static_cast<TextEncoding>(cboEncoding->currentIndex());
  // The separator box index picks one character from the literal: Semicolon, index 1, gives ';'.
  m.dialect.separator = QChar(u",;\t"[cboSeparator->currentIndex()]);
  m.dialect.quote = cboQuote->currentText().at(0);
  m.headerRow = chkHeaderRow->isChecked();
  m.skipRows = spnSkip->value();
  // Index 0 of a field box is "(none)", so that field gets -1; otherwise it gets the zero-based
  // column, e.g. "3: Password" at index 3 gives 2.
  for (std::size_t i = 0; i < cboFields.size(); ++i) m.*kFieldMembers[i] = cboFields[i]->currentIndex() - 1;
  return m;
}

void TfrmImport::refreshPreview() {
  const CsvMapping m = mapping();
  CsvTable table;
  QString problem;
  try {
    // Only enough rows are read for the skipped rows, the header and kPreviewRows data rows: with
    // 2 rows to skip that is 23. A decoding or parsing error leaves table empty and its message in
    // problem.
    table = ReadCsv(DecodeSourceText(bytes_, m.encoding), m.dialect, m.skipRows + 1 + kPreviewRows);
  } catch (const EImportError& e) {
    problem = e.message();
  }
  QStringList header;
  // The skip is clamped to the row count, so skipping past the end gives an empty preview instead
  // of indexing out of range.
  qsizetype first = std::min<qsizetype>(m.skipRows, table.rows.size());
  int width = 0;
  // width is the widest row after the skipped ones, header included, so ragged rows still get a
  // column for every cell.
  for (qsizetype r = first; r < table.rows.size(); ++r) width = std::max(width, static_cast<int>(table.rows[r].size()));
  // The header row is consumed: first moves past it so it is not shown as data.
  if (m.headerRow && first < table.rows.size()) header = table.rows[first++];
  QStringList captions;
  // A missing or blank header name becomes "Column n", counted from 1.
  for (int c = 0; c < width; ++c)
    captions.append(c < header.size() && !header[c].trimmed().isEmpty() ? header[c]
                                                                         : QStringLiteral("Column %1").arg(c + 1));
  grdPreview->clear();
  // On failure the grid holds a single cell with the error message.
  grdPreview->setColumnCount(problem.isEmpty() ? width : 1);
  grdPreview->setRowCount(problem.isEmpty() ? static_cast<int>(table.rows.size() - first) : 1);
  if (!problem.isEmpty()) {
    grdPreview->setHorizontalHeaderLabels({QStringLiteral("Cannot read the file this way")});
    grdPreview->setItem(0, 0, new QTableWidgetItem(problem));
  } else {
    grdPreview->setHorizontalHeaderLabels(captions);
    for (qsizetype r = first; r < table.rows.size(); ++r)
      for (int c = 0; c < table.rows[r].size(); ++c) {
        QString text = table.rows[r][c];
        // Line breaks inside quoted fields are shown as a symbol so that each record stays on one
        // grid row.
        text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
        grdPreview->setItem(static_cast<int>(r - first), c, new QTableWidgetItem(text));
      }
  }
  grdPreview->resizeColumnsToContents();

  // The field boxes list the columns; a first guess comes from the names.
  CsvMapping guess;
  // Without a header row, header is empty and the guess has no names to go by.
  GuessCsvMapping(header, guess);
  for (std::size_t i = 0; i < cboFields.size(); ++i) {
    QComboBox* box = cboFields[i];
    // kept holds the chosen entry's text, such as "2: Email"; a box on "(none)" keeps nothing.
    const QString kept = box->currentIndex() > 0 ? box->currentText() : QString();
    // The blocker stops the clearing and refilling from emitting index changes.
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QStringLiteral("(none)"));
    for (int c = 0; c < captions.size(); ++c) box->addItem(QStringLiteral("%1: %2").arg(c + 1).arg(captions[c]));
    // The kept entry comes back only when the same column number and caption still exist;
    // otherwise the guess decides, and a field the guess leaves at -1 lands on index 0, "(none)".
    int index = kept.isEmpty() ? -1 : box->findText(kept);
    if (index < 0) index = guess.*kFieldMembers[i] + 1;
    // The clamp keeps the index within the box's entries.
    box->setCurrentIndex(std::clamp(index, 0, box->count() - 1));
  }
}

ImportSource TfrmImport::readSource() const {
  // An unrecognised CSV is parsed from the bytes already read, with the user's mapping and no row
  // limit; a recognised format is read again from the file.
  if (detected_.format == SourceFormat::OtherCsv) {
    const CsvMapping m = mapping();
    // At least one of the description, ID and web address columns must be chosen; the exception is
    // reported by RunShowingErrors in cmdImportClick.
    if (m.description < 0 && m.url < 0 && m.login < 0)
      throw EImportError(QStringLiteral("Choose the column that holds the description, the ID or the web address."));
    return ReadMappedCsv(ReadCsv(DecodeSourceText(bytes_, m.encoding), m.dialect), m);
  }
  return ReadImportFile(file_);
}

void TfrmImport::cmdImportClick() {
  // The button is disabled when the file is unreadable, but the method is public and can be called
  // directly.
  if (!readable_) return;
  ImportOptions options;
  if (optOneGroup->isChecked()) {
    options.groups.oneGroup = cboGroup->currentText().trimmed();
    // An empty or all-space group name stops the import before anything is read, and focus goes to
    // the group box.
    if (options.groups.oneGroup.isEmpty()) {
      MessageBox::Information(this, QStringLiteral("Type or choose the group the accounts go into."));
      cboGroup->setFocus();
      return;
    }
  }
  options.groups.lastPartOnly = chkLastPart->isChecked();
  options.includeRecycled = chkRecycleBin->isChecked();

  ImportSummary summary;
  // done is false when reading or importing threw; the error has been shown and the window stays
  // open for another try.
  const bool done = RunShowingErrors(this, [&] {
    const ImportSource source = readSource();
    std::unique_ptr<QProgressDialog> progress;
    // With kProgressFrom at 1000, a source of 999 accounts imports without a progress window.
    if (source.accounts.size() >= kProgressFrom) {
      progress = std::make_unique<QProgressDialog>(QStringLiteral("Importing accounts..."), QStringLiteral("Cancel"), 0,
                                                   static_cast<int>(source.accounts.size()), this);
      progress->setObjectName(QStringLiteral("frmImportProgress"));
      progress->setWindowTitle(QStringLiteral(" Import Accounts"));
      progress->setWindowModality(Qt::WindowModal);
      // No minimum duration shows the window at once; with no auto close or reset it stays at its
      // maximum until the unique_ptr destroys it when the lambda ends.
      progress->setMinimumDuration(0);
      progress->setAutoClose(false);
      progress->setAutoReset(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
      // Returning false asks the import to stop. processEvents lets a Cancel click register;
      // without a progress window the import always continues.
      summary = ImportAccounts(dm_, source, options, [&](qsizetype done, qsizetype) {
        if (!progress) return true;
        progress->setValue(static_cast<int>(done));
        QCoreApplication::processEvents();
        return !progress->wasCanceled();
      });
    } catch (...) {
      // The cursor is restored before the exception goes on, so an error does not leave the wait
      // cursor showing.
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
  });
  if (!done) return;
  // The summary names only the file's name, not its path.
  summary.source = QFileInfo(file_).fileName();
  TfrmImportReport report(summary.Text(), this);
  report.exec();
  // The import window closes only after the user has closed the report.
  accept();
}
