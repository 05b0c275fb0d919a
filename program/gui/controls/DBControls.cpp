// Data-aware controls and the grid model.
#include "DBControls.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMetaMethod>
#include <algorithm>

#include "data/DataSetSupport.h"
#include "gui/MessageBox.h"

namespace {

// The box's parent is the control's top-level window, so the message stays over the page that
// holds the control; with no control it has no parent.
void showError(QWidget* control, const QString& message) {
  MessageBox::Error(control ? control->window() : nullptr, message);
}

// A reporter for `control`: its dataError signal when anyone listens, else a
// message box. (Made inside the control's own members, which may ask whether
// the signal is connected.)
#define KH_DATA_ERROR_REPORTER(Class)                                  \
  [this](const QString& message) {                                     \
    if (isSignalConnected(QMetaMethod::fromSignal(&Class::dataError))) \
      emit dataError(message);                                         \
    else                                                               \
      showError(this, message);                                        \
  }

}  // namespace

// ---- the field link ------------------------------------------------------------------

TFieldDataLink::TFieldDataLink(QWidget* control) : QObject(control) {}

// Disconnecting first means changes in the old source no longer refresh this control. Setting the
// same source again returns early with no refresh.
void TFieldDataLink::setDataSource(TDataSource* source) {
  if (source_ == source) return;
  disconnect(dataConnection_);
  disconnect(stateConnection_);
  source_ = source;
  if (source) {
    dataConnection_ = connect(source, &TDataSource::dataChange, this, &TFieldDataLink::onDataChange);
    // A state change names no field, so it passes null, which onDataChange treats as "any field"
    // and refreshes. This covers opening, closing and leaving edit state.
    stateConnection_ = connect(source, &TDataSource::stateChange, this, [this] { onDataChange(nullptr); });
  }
  // Refresh is emitted even for a null source, so the control then shows "" and becomes read-only.
  emit refresh();
}

void TFieldDataLink::setFieldName(const QString& name) {
  // There is no equality check, so setting the same name still refreshes.
  fieldName_ = name;
  emit refresh();
}

void TFieldDataLink::onDataChange(TField* field) {
  // While this link writes, the data set's echo is ignored. Without this, the edit box would reset
  // its text and cursor in the middle of typing.
  if (writing_) return;
  // Names are compared ignoring case: a change to "notes" refreshes a link to "Notes".
  if (!field || field->FieldName().compare(fieldName_, Qt::CaseInsensitive) == 0) emit refresh();
}

TField* TFieldDataLink::Field() const {
  TDataSet* ds = source_ ? source_->DataSet() : nullptr;
  // The result is null without a source, a data set, an open data set or a field name. Otherwise
  // it is whatever FindField returns for the name.
  if (!ds || !ds->Active() || fieldName_.isEmpty()) return nullptr;
  return ds->FindField(fieldName_);
}

bool TFieldDataLink::CanModify() const {
  const TField* field = Field();
  // All three must hold; a missing field gives false before the data set is asked.
  return field && field->DataSet().CanModify() && !field->ReadOnly();
}

bool TFieldDataLink::Write(const std::function<void(TField&)>& write) {
  TField* field = Field();
  // A refused write is not reported. The refresh makes the control show the field's value again,
  // so an edit box drops the typed character.
  if (!field || !CanModify()) {
    emit refresh();
    return false;
  }
  writing_ = true;
  try {
    TDataSet& ds = field->DataSet();
    // Edit is called only from browse state; edit or insert state is kept as it is.
    if (ds.State() == TDataSetState::dsBrowse) ds.Edit();
    // The field is looked up again after Edit instead of reusing `field`; if none is found,
    // `write` is not called.
    if (TField* f = Field()) write(*f);
    writing_ = false;
    return true;
  } catch (const std::exception& e) {
    // writing_ is cleared before Report and refresh, so the control's later data changes are heard
    // again.
    writing_ = false;
    Report(QString::fromUtf8(e.what()));
    emit refresh();
    return false;
  }
}

void TFieldDataLink::Report(const QString& message) {
  // With no reporter set, the message is dropped.
  if (reporter) reporter(message);
}

namespace {

// The field's text, or "" when it cannot be read.
QString fieldText(const TFieldDataLink& link) {
  try {
    // A read that throws is swallowed, so an unreadable value shows as "".
    if (const TField* f = link.Field()) return f->AsString();
  } catch (const std::exception&) {
  }
  return {};
}

}  // namespace

// ---- edit box ----------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), link_(this) {
  // The reporter emits dataError when something is connected to it, else shows a message box.
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBEdit);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBEdit::showField);
  connect(this, &QLineEdit::textEdited, this, &TDBEdit::onTextEdited);
  // Without a source this shows "" and makes the box read-only.
  showField();
}

void TDBEdit::showField() {
  const TField* f = link_.Field();
  // A string field with a size limits typing to that size (size 40 gives 40 characters). Other
  // types, or size 0, get 32767, QLineEdit's own default.
  setMaxLength(f && f->DataType() == TFieldType::ftString && f->Size() > 0 ? f->Size() : 32767);
  const QString value = fieldText(link_);
  // Text is replaced only when it differs, so an unchanged refresh keeps the cursor.
  if (value != text()) {
    const int position = cursorPosition();
    setText(value);
    // setText puts the cursor at the end, so the old position is restored, clamped to the new
    // length: position 8 with value "abc" gives 3.
    setCursorPosition(std::min<int>(position, static_cast<int>(value.size())));
  }
  setReadOnly(!link_.CanModify());
}

void TDBEdit::onTextEdited(const QString& text) {
  // textEdited fires only for user edits, not for setText in showField, so showing a value never
  // writes it back.
  link_.Write([&](TField& f) { f.setAsString(text); });
}

// ---- memo ----------------------------------------------------------------------------

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), link_(this) {
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBMemo);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBMemo::showField);
  connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::onTextChanged);
  showField();
}

void TDBMemo::showField() {
  // Notes keep Windows line breaks; the box shows plain ones.
  QString value = fieldText(link_);
  // The stored "a\r\nb" becomes "a\nb", the form toPlainText returns, so the comparison below does
  // not see a false difference.
  value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (value != toPlainText()) {
    // textChanged also fires for setPlainText; showing_ keeps onTextChanged from writing the shown
    // value back.
    showing_ = true;
    setPlainText(value);
    showing_ = false;
  }
  setReadOnly(!link_.CanModify());
}

void TDBMemo::onTextChanged() {
  if (showing_) return;
  QString text = toPlainText();
  // With a limit of 10, typing an 11th character gives 11 characters and is refused; a limit of 0
  // never refuses.
  if (maxLength_ > 0 && text.size() > maxLength_) {
    // Refused like typing past the end of a full edit box: nothing changes.
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    // showField puts back the field's text, which moves the cursor. The cursor then goes to one
    // before its position after the keystroke, clamped to the text: typing at 5 leaves it at 6, so
    // it returns to 5.
    showField();
    cursor = textCursor();
    cursor.setPosition(std::min<int>(std::max(position - 1, 0), static_cast<int>(toPlainText().size())));
    setTextCursor(cursor);
    return;
  }
  // Plain breaks are stored as Windows ones: "a\nb" is written as "a\r\nb".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  link_.Write([&](TField& f) { f.setAsString(text); });
}

// ---- check box -------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), link_(this) {
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBCheckBox);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBCheckBox::showField);
  connect(this, &QCheckBox::clicked, this, &TDBCheckBox::onClicked);
  showField();
}

// Any text other than ValueChecked leaves the box unchecked, including "" from an unreadable
// field. "true" checks it when ValueChecked is "True".
void TDBCheckBox::showField() { setChecked(fieldText(link_).compare(valueChecked_, Qt::CaseInsensitive) == 0); }

void TDBCheckBox::onClicked(bool checked) {
  // clicked fires only for user clicks. When Write fails, showField puts the check mark back to
  // the field's value.
  if (!link_.Write([&](TField& f) { f.setAsString(checked ? valueChecked_ : valueUnchecked_); })) showField();
}

// ---- combo box ---------------------------------------------------------------------------

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), link_(this) {
  setEditable(true);
  // NoInsert keeps typed text out of the item list.
  setInsertPolicy(QComboBox::NoInsert);
  // The items are choices, not completions: typing "3" stays "3" rather than
  // becoming the first item that starts with it.
  setCompleter(nullptr);
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBComboBox);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBComboBox::showField);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDBComboBox::onTextEdited);
  // Choosing an item from the list writes its text the same way typing does.
  connect(this, &QComboBox::textActivated, this, &TDBComboBox::onTextEdited);
  showField();
}

void TDBComboBox::showField() {
  const QString value = fieldText(link_);
  if (value != currentText()) {
    // onTextEdited ignores calls while showing_ is set, so the shown value is not written back.
    showing_ = true;
    setEditText(value);
    showing_ = false;
  }
  // Only the text is made read-only; a choice from the list still goes through Write, which
  // refuses it when the field can't change.
  lineEdit()->setReadOnly(!link_.CanModify());
}

void TDBComboBox::onTextEdited(const QString& text) {
  if (showing_) return;
  link_.Write([&](TField& f) { f.setAsString(text); });
}

// ---- date box ------------------------------------------------------------------------------

TDBDateEdit::TDBDateEdit(QWidget* parent) : QDateEdit(parent), link_(this) {
  // The year-100 minimum is the blank marker. QDateEdit shows specialValueText, here a space,
  // whenever the date equals its minimum.
  setMinimumDate(QDate(100, 1, 1));  // shown blank: no date
  setSpecialValueText(QStringLiteral(" "));
  setCalendarPopup(true);
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBDateEdit);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBDateEdit::showField);
  connect(this, &QDateEdit::dateChanged, this, &TDBDateEdit::onDateChanged);
  showField();
}

void TDBDateEdit::showField() {
  QDate value;
  try {
    // A null field, or a date that can't be read, leaves `value` invalid, so the box rests on the
    // blank minimum.
    if (const TField* f = link_.Field(); f && !f->IsNull()) value = f->AsDateTime().date();
  } catch (const std::exception&) {
  }
  // setDate emits dateChanged; showing_ stops onDateChanged from writing the shown date back.
  showing_ = true;
  setDate(value.isValid() ? value : minimumDate());
  showing_ = false;
  setReadOnly(!link_.CanModify());
}

// showing_ is false here, so dateChanged reaches onDateChanged, which clears the field.
void TDBDateEdit::setNull() { setDate(minimumDate()); }

void TDBDateEdit::onDateChanged(const QDate& date) {
  if (showing_) return;
  // The blank minimum clears the field. Another date keeps the held time: a field at 14:30 moved
  // to another day stays at 14:30, and a null field gets midnight.
  const bool none = date == minimumDate();
  link_.Write([&](TField& f) {
    if (none) {
      f.Clear();
      return;
    }
    // The time of day already held stays.
    const QTime time = f.IsNull() ? QTime(0, 0) : f.AsDateTime().time();
    f.setAsDateTime(QDateTime(date, time));
  });
}

void TDBDateEdit::keyPressEvent(QKeyEvent* event) {
  // Tab moves the focus on, not through the sections of the date (nor stays
  // in an empty box, as the date editor's own handling would).
  const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
  // Ctrl, Alt or Meta with Tab fall through to QDateEdit. Shift+Tab arrives as Backtab or as Tab
  // with Shift, and both move back.
  if (tab && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    event->accept();
    return;
  }
  // Only a whole-text selection empties the box; a partial one edits the date normally.
  if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !isReadOnly() &&
      lineEdit()->selectedText() == lineEdit()->text()) {
    setNull();
    event->accept();
    return;
  }
  QDateEdit::keyPressEvent(event);
}

// This calls QWidget's version directly, skipping QDateTimeEdit's, which would move between date
// sections.
bool TDBDateEdit::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

QAbstractSpinBox::StepEnabled TDBDateEdit::stepEnabled() const {
  // An empty box sits on its minimum, yet may step either way (to today).
  if (isNull() && !isReadOnly()) return StepUpEnabled | StepDownEnabled;
  return QDateEdit::stepEnabled();
}

void TDBDateEdit::stepBy(int steps) {
  // The blank marker is the year 100, not a date to count from: an empty box
  // takes today's date on its first step.
  if (isNull()) {
    // Any step, up or down and of any size, goes to today; a read-only box stays empty.
    if (!isReadOnly()) setDate(QDate::currentDate());
    return;
  }
  QDateEdit::stepBy(steps);
}

// ---- lookup combo box --------------------------------------------------------------------------

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent) : QComboBox(parent), link_(this) {
  // Unlike the other controls, nothing is shown until a source, field or list is set.
  link_.reporter = KH_DATA_ERROR_REPORTER(TDBLookupComboBox);
  connect(&link_, &TFieldDataLink::refresh, this, &TDBLookupComboBox::showField);
  connect(this, &QComboBox::activated, this, &TDBLookupComboBox::onActivated);
}

void TDBLookupComboBox::setListSource(TDataSource* source) {
  // There is no same-source check, so each call reconnects and reloads.
  disconnect(listConnection_);
  listSource_ = source;
  if (source)
    listConnection_ = connect(source, &TDataSource::dataEvent, this, [this](TDataEvent event, TField*) {
      // Moving through records or changing a field leaves the list as it is; other events rebuild
      // it.
      if (event != TDataEvent::deScroll && event != TDataEvent::deFieldChange) reloadList();
    });
  reloadList();
}

void TDBLookupComboBox::setKeyField(const QString& name) {
  keyField_ = name;
  reloadList();
}

void TDBLookupComboBox::setListField(const QString& name) {
  listField_ = name;
  reloadList();
}

void TDBLookupComboBox::reloadList() {
  showing_ = true;
  clear();
  TDataSet* ds = listSource_ ? listSource_->DataSet() : nullptr;
  try {
    // The list is filled only while the list data set is browsing; during its edit or insert the
    // list is left empty.
    if (ds && ds->Active() && ds->State() == TDataSetState::dsBrowse) {
      // Each name falls back on the other: with only ListField "Name" set, "Name" is both key and
      // text.
      const TField* key = ds->FindField(keyField_.isEmpty() ? listField_ : keyField_);
      const TField* shown = ds->FindField(listField_.isEmpty() ? keyField_ : listField_);
      if (key && shown) {
        const int count = ds->RecordCount();
        for (int row = 0; row < count; ++row) {
          addItem(ds->DisplayTextAt(row, *shown), keyhaven::data::variantText(*key, ds->ValueAt(row, *key)));
        }
      }
    }
  } catch (const std::exception& e) {
    // The partial list is kept, and showField below selects within it.
    showing_ = false;
    link_.Report(QString::fromUtf8(e.what()));
  }
  showing_ = false;
  showField();
}

// No current item gives "".
QString TDBLookupComboBox::KeyValue() const { return currentIndex() < 0 ? QString() : currentData().toString(); }

void TDBLookupComboBox::setKeyValue(const QString& key) {
  showing_ = true;
  // An empty key, or one no item holds (findData gives -1), shows no item.
  setCurrentIndex(key.isEmpty() ? -1 : findData(key));
  showing_ = false;
}

void TDBLookupComboBox::showField() {
  setKeyValue(fieldText(link_));
  // The box is enabled while the field exists even when it can't change; Write then refuses the
  // choice and showField restores it.
  setEnabled(link_.CanModify() || link_.Field() != nullptr);
}

void TDBLookupComboBox::onActivated(int index) {
  // activated fires only for user choices; showing_ also blocks any during rebuilding.
  if (showing_ || index < 0) return;
  const QString key = itemData(index).toString();
  if (!link_.Write([&](TField& f) { f.setAsString(key); })) showField();
}

// ---- grid model ----------------------------------------------------------------------------------

TDBGridModel::TDBGridModel(TDataSource* source, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns) {
  // reset fills the row count and columns from the source.
  setDataSource(source);
}

void TDBGridModel::setDataSource(TDataSource* source) {
  disconnect(connection_);
  source_ = source;
  if (source) connection_ = connect(source, &TDataSource::dataEvent, this, &TDBGridModel::onDataEvent);
  reset();
}

void TDBGridModel::setColumns(const QStringList& columns) {
  columns_ = columns;
  reset();
}

QStringList TDBGridModel::shownColumns() const {
  // Named columns are kept even when the data set lacks them: FieldAt gives null and those cells
  // are empty.
  if (!columns_.isEmpty()) return columns_;
  QStringList names;
  if (TDataSet* ds = source_ ? source_->DataSet() : nullptr)
    for (const auto& f : ds->Fields()) names << f->FieldName();
  return names;
}

void TDBGridModel::reset() {
  beginResetModel();
  TDataSet* ds = source_ ? source_->DataSet() : nullptr;
  rows_ = 0;
  try {
    // A closed data set, or a count that throws, gives zero rows.
    if (ds && ds->Active()) rows_ = ds->RecordCount();
  } catch (const std::exception&) {
  }
  shown_ = shownColumns();
  endResetModel();
  // The grid is told the current record after every reset, -1 when closed.
  emit currentRowChanged(ds && ds->Active() ? ds->RecNo() : -1);
}

TField* TDBGridModel::FieldAt(int column) const {
  TDataSet* ds = source_ ? source_->DataSet() : nullptr;
  // Columns outside shown_ give null instead of indexing past the list.
  if (!ds || !ds->Active() || column < 0 || column >= shown_.size()) return nullptr;
  return ds->FindField(shown_[column]);
}

// The table is flat: any valid parent has no rows.
int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  TField* field = FieldAt(index.column());
  if (!field) return {};
  try {
    // Any row is read by index, not just the current record; tooltips show the same text.
    return field->DataSet().DisplayTextAt(index.row(), *field);
  } catch (const std::exception&) {
    return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= shown_.size()) return {};
  // Headers show field names as given, only across the top.
  return shown_[section];
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  // No ItemIsEditable: cells are never edited in the grid.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDBGridModel::onDataEvent(TDataEvent event, TField*) {
  TDataSet* ds = source_ ? source_->DataSet() : nullptr;
  switch (event) {
    case TDataEvent::deDataSetChange:
    case TDataEvent::deUpdateState:
      reset();
      break;
    case TDataEvent::deScroll:
      emit currentRowChanged(ds ? ds->RecNo() : -1);
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      // Only the current record's row repaints, when it is within rows_. For example, RecNo 3 with
      // 5 columns gives cells (3,0) to (3,4).
      if (ds && ds->RecNo() >= 0 && ds->RecNo() < rows_ && !shown_.isEmpty())
        emit dataChanged(index(ds->RecNo(), 0), index(ds->RecNo(), static_cast<int>(shown_.size()) - 1));
      break;
  }
}

// ---- grid ------------------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), model_(new TDBGridModel(nullptr, {}, this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The data set's moves drive the view through followDataSet; the user's moves drive the data set
  // through onCurrentChanged.
  connect(model_, &TDBGridModel::currentRowChanged, this, &TDBGrid::followDataSet);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { onCurrentChanged(current); });
}

void TDBGrid::setDataSource(TDataSource* source, const QStringList& columns) {
  // Each setter resets the model, so this call resets it twice.
  model_->setColumns(columns);
  model_->setDataSource(source);
}

void TDBGrid::followDataSet(int row) {
  // following_ keeps the view's currentRowChanged from moving the data set back.
  following_ = true;
  if (row < 0 || row >= model_->rowCount()) {
    setCurrentIndex(QModelIndex());
  } else {
    // The current column is kept; -1, for none, becomes 0.
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(model_->index(row, column));
    scrollTo(currentIndex());
  }
  following_ = false;
}

void TDBGrid::onCurrentChanged(const QModelIndex& current) {
  // The grid's own following and cleared indexes never move the data set.
  if (following_ || !current.isValid()) return;
  TDataSet* ds = model_->DataSource() ? model_->DataSource()->DataSet() : nullptr;
  // A row that is already current makes no call.
  if (!ds || !ds->Active() || ds->RecNo() == current.row()) return;
  try {
    ds->setRecNo(current.row());
  } catch (const std::exception& e) {
    const QString message = QString::fromUtf8(e.what());
    if (isSignalConnected(QMetaMethod::fromSignal(&TDBGrid::dataError)))
      emit dataError(message);
    else
      showError(this, message);
    // After a refused move, the grid goes back to the record the data set still has.
    followDataSet(ds->RecNo());
  }
}
