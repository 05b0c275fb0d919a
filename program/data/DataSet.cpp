// Data sets: lifetime, the record cache, moving, changes, fields, notifications.
#include "DataSet.h"

#include <string.h>

#include "DataSource.h"
#include "Database.h"
#include "Query.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "DataSetSupport.h"
#include "binding/Bde.h"

using namespace keyhaven::data;

// Joins the given database's list of data sets through setDatabase, so the database can reach this
// data set when it closes.
TDataSet::TDataSet(TDatabase* database) { setDatabase(database); }

TDataSet::~TDataSet() {
  // Close runs while the database link still stands, so the cursor and statement are released
  // through it before setDatabase detaches this object.
  Close();
  setDatabase(nullptr);
  // Each source still pointing here is cut loose, so no source holds a pointer to a destroyed data
  // set.
  for (TDataSource* source : sources_) source->dataSet_ = nullptr;
}

void TDataSet::setDatabase(TDatabase* database) {
  // An unchanged database returns early, so a repeated assignment does not close an open data set.
  if (database == database_) return;
  // The open cursor came through the old connection, so the data set is closed before it moves to
  // the new one.
  Close();
  if (database_) {
    auto& list = database_->dataSets_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  database_ = database;
  if (database_) database_->dataSets_.push_back(this);
}

void TDataSet::CheckActive() const {
  if (!Active()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed data set"));
}

void TDataSet::checkEditing() const {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    throw EDatabaseError(QStringLiteral("The data set is not in edit or insert mode"));
}

// updatable_ comes from attachCursor, which sets it only when the cursor's open mode is 0.
bool TDataSet::CanModify() const noexcept { return Active() && updatable_; }

void TDataSet::checkCanModify() const {
  if (!CanModify()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only data set"));
}

// Takes the cursor's shape from the engine: the field descriptors, the record size and the open
// mode. It rebinds the fields, empties the row cache and fetches the first record. Afterwards
// rows_ holds one row, or none with allFetched_ set when the result is empty.
void TDataSet::attachCursor(kbe::hDBICur cursor) {
  // The cursor is stored before anything can throw, so a caller's closeCursor also closes it when
  // a later step fails.
  cursor_ = cursor;
  kbe::CURProps props{};
  CheckEngine(Bde::DbiGetCursorProps(cursor_, &props));
  std::vector<kbe::FLDDesc> descs(props.iFields);
  // With zero fields the descriptor call is skipped, since an empty vector's data() may be null.
  if (!descs.empty()) CheckEngine(Bde::DbiGetFieldDescs(cursor_, descs.data()));
  recordSize_ = props.iRecBufSize;
  // Any nonzero open mode makes the data set read-only; CanModify and checkCanModify depend on
  // this flag.
  updatable_ = props.eOpenMode == 0;
  bindFields(descs);
  resetRows();
  CheckEngine(Bde::DbiSetToBegin(cursor_));
  fetchNext();
}

void TDataSet::bindFields(const std::vector<kbe::FLDDesc>& descs) {
  // Fields of the same name live on (with their display formats and the
  // pointers others hold), the others are made anew.
  std::vector<std::unique_ptr<TField>> next;
  next.reserve(descs.size());
  for (const kbe::FLDDesc& d : descs) {
    const QString name = fromAnsi(d.szName);
    // The null check passes over entries already moved into next. A second descriptor with the
    // same name then gets a new field and not the moved-out slot.
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const std::unique_ptr<TField>& f) {
      return f && f->FieldName().compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it != fields_.end()) {
      (*it)->rebind(d);
      next.push_back(std::move(*it));
    } else {
      next.push_back(std::unique_ptr<TField>(new TField(*this, d)));
    }
  }
  // Old fields that matched no descriptor are destroyed here, and the field order becomes the
  // descriptor order.
  fields_ = std::move(next);
}

// The engine's close result is ignored so this can stay noexcept and be used in cleanup paths.
void TDataSet::closeCursor() noexcept {
  if (cursor_) {
    Bde::DbiCloseCursor(&cursor_);
    cursor_ = nullptr;
  }
  resetRows();
}

// Leaves the cache in its empty form: no current row (-1), with both bof_ and eof_ set.
// lastTouched_ -1 lets trimWindow keep nothing on its account.
void TDataSet::resetRows() noexcept {
  rows_.clear();
  allFetched_ = false;
  loadedRows_.clear();
  current_ = -1;
  lastTouched_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::Open() {
  if (Active()) return;
  if (!database_ || !database_->Connected())
    throw EDatabaseError(QStringLiteral("The database %1 is not connected")
                             .arg(database_ ? database_->DatabaseName() : QStringLiteral("(none)")));
  // If OpenCursor throws, nothing has been attached yet and there is nothing to undo.
  kbe::hDBICur cursor = OpenCursor();
  try {
    attachCursor(cursor);
  } catch (...) {
    // On a failed attach the cursor and statement are both released, and the exception passes on
    // with the data set still not opened.
    closeCursor();
    ReleaseStatement();
    throw;
  }
  // Counts each successful open and re-execution; Reexecute increments it too.
  ++runCount_;
  current_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  // attachCursor has already fetched at most one row, so an empty rows_ here means an empty
  // result.
  eof_ = rows_.empty();
  state_ = TDataSetState::dsBrowse;
  Notify(TDataEvent::deDataSetChange);
  if (AfterOpen) AfterOpen(*this);
}

void TDataSet::Close() {
  if (!Active()) return;
  // The edit buffer lives on between opens and may hold an account's values:
  // overwritten and given back.
  explicit_bzero(editBuffer_.data(), editBuffer_.capacity());
  // Swapping with an empty temporary gives the allocation back, which clear() alone would not do.
  Buffer().swap(editBuffer_);
  pendingMemos_.clear();
  modified_ = false;
  closeCursor();
  ReleaseStatement();
  state_ = TDataSetState::dsInactive;
  // State is already inactive when listeners run, so a throwing listener cannot leave the data set
  // half closed.
  try {
    Notify(TDataEvent::deUpdateState);
  } catch (...) {
    // A listener's failure does not keep the data set open.
  }
}

// Runs the statement again on a fresh cursor and tries to stand on the record with the given
// bookmark. Failing that, it stands on fallbackRow, clamped into the result. The edit state is not
// touched. Example: with fallbackRow 7 and a 5-row result, fetchTo(7) fails and the current row
// becomes 4.
void TDataSet::Reexecute(const std::array<std::uint8_t, 20>* keepBookmark, int fallbackRow) {
  closeCursor();
  try {
    attachCursor(OpenCursor());
  } catch (...) {
    // A failure to reopen closes the data set fully, so no stale row cache remains.
    Close();
    throw;
  }
  ++runCount_;
  int row = -1;
  if (keepBookmark) {
    // The search fetches from the first row onward, so finding a record far down reads every row
    // before it. It compares only bookmark bytes 4 to 15, the same part positionOn checks.
    for (int i = 0; fetchTo(i); ++i)
      if (std::memcmp(rows_[static_cast<std::size_t>(i)].bookmark.data() + 4, keepBookmark->data() + 4, 12) == 0) {
        row = i;
        break;
      }
  }
  if (row < 0) {
    row = std::max(fallbackRow, 0);
    if (!fetchTo(row)) row = static_cast<int>(rows_.size()) - 1;
  }
  current_ = row;
  // bof_ is set only when no record was sought or the result is empty; a re-found record counts as
  // an ordinary position.
  bof_ = keepBookmark == nullptr || rows_.empty();
  eof_ = rows_.empty();
  Notify(TDataEvent::deDataSetChange);
}

void TDataSet::Refresh() {
  CheckActive();
  // Pending edits are posted or cancelled first, because Reexecute discards the edit's row cache.
  CheckBrowseMode();
  if (current_ >= 0) {
    // The bookmark is copied by value: Reexecute's closeCursor empties rows_, and a reference into
    // it would dangle.
    const std::array<std::uint8_t, 20> bookmark = rows_[static_cast<std::size_t>(current_)].bookmark;
    Reexecute(&bookmark, current_);
  } else {
    Reexecute(nullptr, 0);
  }
}

// ---- data sets: the record cache ----------------------------------------------------------

void TDataSet::positionOn(Row& row) {
  // Moves the engine cursor onto a cached row. Every later engine read or write on that row
  // (rowBuffer, Edit, Post, Delete, fetchNext) depends on this.
  CheckEngine(Bde::DbiSetToBookMark(cursor_, row.bookmark.data()));
  // The engine falls back to the first record for a bookmark it cannot use;
  // only the record itself will do.
  std::array<std::uint8_t, 20> here{};
  // Bytes 4 to 15 of the 20-byte bookmark identify the record; a failed bookmark read counts as a
  // mismatch too.
  if (Bde::DbiGetBookMark(cursor_, here.data()) != 0 || std::memcmp(here.data() + 4, row.bookmark.data() + 4, 12) != 0)
    throw EDatabaseError(QStringLiteral("The record was deleted or cannot be found again"));
}

// Appends the next record of the result to rows_ and returns false at the end or with no cursor.
// The engine cursor may have been moved by other reads, so it is first put back after the last
// cached row.
bool TDataSet::fetchNext() {
  if (allFetched_ || !cursor_) return false;
  // With an empty cache the read starts from the beginning; otherwise it starts from the last
  // cached row, so the next record follows it.
  if (rows_.empty())
    CheckEngine(Bde::DbiSetToBegin(cursor_));
  else
    positionOn(rows_.back());
  auto buffer = std::make_unique<Buffer>(recordSize_);
  for (;;) {
    const kbe::DBIResult result = Bde::DbiGetNextRecord(cursor_, 0, buffer->data(), nullptr);
    if (result == 0) break;
    if (result == kRecordDeleted) continue;  // deleted under the result: passed over
    if (result == kEndOfFile) {
      allFetched_ = true;
      return false;
    }
    // Any other engine error throws before rows_ changes, so the cache stays consistent.
    throw EngineError(result);
  }
  Row row;
  // The first 16 bytes of a record buffer serve as the row's bookmark here, in rowBuffer and in
  // Post.
  std::memcpy(row.bookmark.data(), buffer->data(), 16);
  rows_.push_back(std::move(row));
  // lastTouched_ points at the new row so the trimWindow call below keeps its buffer.
  lastTouched_ = static_cast<int>(rows_.size()) - 1;
  keepBuffer(lastTouched_, std::move(buffer));
  trimWindow();
  return true;
}

// Reads the rest of the result; Last and the insert branch of Post rely on it.
void TDataSet::fetchAll() {
  while (fetchNext()) {
  }
}

// Ensures rows_ holds index row, fetching as needed. Example: with 3 cached rows and row 5, up to
// three records are fetched; if the result ends after 4, it returns false and rows_ holds 4.
bool TDataSet::fetchTo(int row) {
  if (row < 0) return false;
  while (static_cast<int>(rows_.size()) <= row)
    if (!fetchNext()) return false;
  return true;
}

// Loads a row's record on demand, after trimWindow has dropped it or the row never had one. index
// must already be in rows_. The bookmark is refreshed from the re-read record.
TDataSet::Buffer& TDataSet::rowBuffer(int index) {
  Row& row = rows_[static_cast<std::size_t>(index)];
  if (!row.buffer) {
    positionOn(row);
    auto buffer = std::make_unique<Buffer>(recordSize_);
    CheckEngine(Bde::DbiGetRecord(cursor_, 0, buffer->data(), nullptr));
    std::memcpy(row.bookmark.data(), buffer->data(), 16);
    keepBuffer(index, std::move(buffer));
    // Setting lastTouched_ before trimming keeps the buffer just loaded; the returned reference
    // would otherwise point at a freed buffer.
    lastTouched_ = index;
    trimWindow();
  }
  return *row.buffer;
}

void TDataSet::keepBuffer(int index, std::unique_ptr<Buffer> buffer) {
  Row& row = rows_[static_cast<std::size_t>(index)];
  // loadedRows_ lists each row with a buffer exactly once; replacing an existing buffer adds no
  // duplicate.
  if (!row.buffer) loadedRows_.push_back(index);
  row.buffer = std::move(buffer);
}

void TDataSet::dropBuffer(int index) noexcept {
  Row& row = rows_[static_cast<std::size_t>(index)];
  if (!row.buffer) return;
  row.buffer.reset();
  // A row with a buffer is always in loadedRows_, so find does not reach the end here.
  loadedRows_.erase(std::find(loadedRows_.begin(), loadedRows_.end(), index));
}

// Acts only when more than 2 * kBufferWindow buffers are loaded. It then keeps those within
// kBufferWindow / 2 rows of current_ or of lastTouched_ and frees the rest. Were kBufferWindow 64,
// trimming would begin at 129 buffers and keep rows within 32 of either position. Dropped rows
// reload through rowBuffer.
void TDataSet::trimWindow() {
  if (static_cast<int>(loadedRows_.size()) <= 2 * kBufferWindow) return;
  const int half = kBufferWindow / 2;
  std::vector<int> kept;
  kept.reserve(loadedRows_.size());
  for (int i : loadedRows_) {
    if (std::abs(i - current_) <= half || std::abs(i - lastTouched_) <= half)
      kept.push_back(i);
    else
      rows_[static_cast<std::size_t>(i)].buffer.reset();
  }
  loadedRows_ = std::move(kept);
}

// Returns the buffer that field reads should use: the edit buffer while editing or inserting, and
// otherwise the current row's cached record. It is null when inactive or with no current row.
TDataSet::Buffer* TDataSet::activeBuffer() {
  if (!Active()) return nullptr;
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return &editBuffer_;
  if (current_ < 0) return nullptr;
  return &rowBuffer(current_);
}

// ---- data sets: moving ----------------------------------------------------------------------

void TDataSet::setCurrent(int row, bool bof, bool eof) {
  // bof_ and eof_ are always updated, but scroll listeners and AfterScroll run only when the row
  // index actually changes.
  const bool moved = row != current_;
  current_ = row;
  bof_ = bof;
  eof_ = eof;
  if (moved) {
    Notify(TDataEvent::deScroll);
    if (AfterScroll) AfterScroll(*this);
  }
}

void TDataSet::CheckBrowseMode() {
  if (!Active()) return;
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    // Leaving edit mode posts real changes and cancels an untouched edit. A failed Post throws and
    // leaves the data set in edit mode, stopping the move.
    if (modified_)
      Post();
    else
      Cancel();
  }
  checkDetailsBrowseMode();
}

void TDataSet::checkDetailsBrowseMode() {
  // The detail data sets will follow a move of this one: their changes go first.
  const std::vector<TDataSource*> sources = sources_;
  for (TDataSource* source : sources)
    for (TQuery* detail : std::vector<TQuery*>(source->details_)) detail->CheckBrowseMode();
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  // Only an empty cache needs a fetch, since row 0 is otherwise already cached. bof_ is always set
  // after First.
  if (rows_.empty()) fetchNext();
  setCurrent(rows_.empty() ? -1 : 0, true, rows_.empty());
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  // Reaching the last row means reading the whole result. With an empty result the current row is
  // -1 and both flags are set.
  fetchAll();
  setCurrent(static_cast<int>(rows_.size()) - 1, rows_.empty(), true);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Moves up to distance rows, fetching forward as needed, and returns how many rows it moved,
// negative for backward moves. Example: at row 2 with distance -5, it stops at row 0, returns -2
// and sets bof. A forward move that starts at eof returns 0 without calling setCurrent.
int TDataSet::MoveBy(int distance) {
  CheckActive();
  CheckBrowseMode();
  int moved = 0;
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bool bof = false;
    bool eof = false;
    int row = current_;
    for (; distance > 0; --distance, ++moved) {
      // fetchNext appends exactly one row, so after a successful fetch the increment below stays
      // inside rows_.
      if (row + 1 >= static_cast<int>(rows_.size()) && !fetchNext()) {
        eof = true;
        break;
      }
      ++row;
    }
    for (; distance < 0; ++distance, --moved) {
      if (row <= 0) {
        bof = true;
        break;
      }
      --row;
    }
    setCurrent(row, bof, eof);
  }
  return moved;
}

int TDataSet::RecordCount() {
  if (!Active()) return 0;
  // Once everything is fetched, the cache size is exact and no engine call is made.
  if (allFetched_) return static_cast<int>(rows_.size());
  std::uint32_t count = 0;
  CheckEngine(Bde::DbiGetExactRecordCount(cursor_, &count));
  // The engine count is capped at INT_MAX and never reported below the number of rows already
  // cached.
  return std::max(static_cast<int>(std::min<std::uint32_t>(count, std::numeric_limits<int>::max())),
                  static_cast<int>(rows_.size()));
}

// recNo is a zero-based row index, compared directly with current_.
void TDataSet::setRecNo(int recNo) {
  CheckActive();
  // Asking for the current row returns before CheckBrowseMode, so a pending edit stays open.
  if (recNo == current_) return;
  CheckBrowseMode();
  // A negative index or one past the end moves nothing and raises no error.
  if (fetchTo(recNo)) setCurrent(recNo, false, false);
}

bool TDataSet::Locate(const QString& keyField, const QVariant& value, TLocateOptions options) {
  // Only a semicolon-separated field list with a list value goes to the multi-field form. Any
  // other value is wrapped as a single value, so several fields with one plain value fail the
  // count check.
  if (keyField.contains(QLatin1Char(';')) && value.typeId() == QMetaType::QVariantList)
    return Locate(keyField, value.toList(), options);
  return Locate(keyField, QVariantList{value}, options);
}

// Scans the result from row 0 in order, fetching as it goes, and stands on the first matching row.
// When nothing matches it returns false and the current row is unchanged. Unknown field names
// throw through FieldByName.
bool TDataSet::Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  std::vector<TField*> fields;
  for (const QString& name : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    fields.push_back(&FieldByName(name.trimmed()));
  if (fields.empty() || static_cast<qsizetype>(fields.size()) != values.size())
    throw EDatabaseError(QStringLiteral("Locate needs one value for each of the fields %1").arg(keyFields));
  for (int row = 0; fetchTo(row); ++row)
    if (matches(row, fields, values, options)) {
      setCurrent(row, false, false);
      return true;
    }
  return false;
}

bool TDataSet::matches(int row, const std::vector<TField*>& fields, const QVariantList& values,
                       TLocateOptions options) {
  // Marking the row as last touched keeps the buffer just read from being trimmed while the scan
  // moves on.
  lastTouched_ = row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    const QVariant value = readField(field, &rowBuffer(row));
    const QVariant& wanted = values[static_cast<qsizetype>(i)];
    // An invalid wanted value matches only a null field, and a null field matches only an invalid
    // wanted value.
    if (!wanted.isValid()) {
      if (value.isValid()) return false;
      continue;
    }
    if (!value.isValid()) return false;
    switch (field.DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftMemo: {
        const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString text = value.toString();
        const QString key = wanted.toString();
        // With loPartialKey the key must be a prefix: "Ab" matches "abcd" when case-insensitive,
        // but not "xab".
        if ((options & loPartialKey) ? !text.startsWith(key, cs) : text.compare(key, cs) != 0) return false;
        break;
      }
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger: {
        bool ok = false;
        const qlonglong key = wanted.toLongLong(&ok);
        // A wanted value that does not convert to an integer fails the match and does not throw.
        if (!ok || key != value.toLongLong()) return false;
        break;
      }
      case TFieldType::ftBoolean: {
        bool key = false;
        // Only a string that parseBoolean rejects fails here; any other type is converted with
        // toBool on the next line.
        if (wanted.typeId() == QMetaType::QString ? !parseBoolean(wanted.toString(), key) : false) return false;
        if (wanted.typeId() != QMetaType::QString) key = wanted.toBool();
        if (key != value.toBool()) return false;
        break;
      }
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency: {
        bool ok = false;
        const double key = wanted.toDouble(&ok);
        // Floating values must be exactly equal; no tolerance is applied.
        if (!ok || key != value.toDouble()) return false;
        break;
      }
      case TFieldType::ftDateTime: {
        QDateTime key = wanted.toDateTime();
        // Text goes through TextToDateTime and a plain date counts as midnight; an invalid result
        // never matches.
        if (wanted.typeId() == QMetaType::QString) key = TextToDateTime(wanted.toString(), nullptr);
        if (wanted.typeId() == QMetaType::QDate) key = QDateTime(wanted.toDate(), QTime(0, 0));
        if (!key.isValid() || key != value.toDateTime()) return false;
        break;
      }
      default:
        // Other field types compare as QVariant values.
        if (value != wanted) return false;
        break;
    }
  }
  return true;
}

// ---- data sets: changes ---------------------------------------------------------------------

void TDataSet::Append() { beginInsert(); }
// Append and Insert behave the same; Post always adds the new record at the end of the cache.
void TDataSet::Insert() { beginInsert(); }

// Settles pending edits, then starts an insert in a buffer the engine initialises. current_ is not
// changed.
void TDataSet::beginInsert() {
  CheckActive();
  CheckBrowseMode();
  checkCanModify();
  // The buffer is built locally and moved in only after DbiInitRecord succeeds, so a failure
  // leaves editBuffer_ as it was.
  Buffer buffer(recordSize_);
  CheckEngine(Bde::DbiInitRecord(cursor_, buffer.data()));
  editBuffer_ = std::move(buffer);
  pendingMemos_.clear();
  modified_ = false;
  state_ = TDataSetState::dsInsert;
  Notify(TDataEvent::deDataSetChange);
  if (AfterInsert) {
    try {
      AfterInsert(*this);
    } catch (...) {
      // If AfterInsert throws, the insert is cancelled and the data set returns to browse mode
      // before the exception passes on.
      Cancel();
      throw;
    }
  }
}

void TDataSet::Edit() {
  CheckActive();
  // Calling Edit while already editing or inserting keeps the pending changes.
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  checkCanModify();
  // An empty data set turns Edit into an insert.
  if (rows_.empty()) {
    Insert();
    return;
  }
  // The edit starts from a fresh engine read of the current record, not from the cached buffer,
  // which may be stale.
  positionOn(rows_[static_cast<std::size_t>(current_)]);
  Buffer buffer(recordSize_);
  CheckEngine(Bde::DbiGetRecord(cursor_, 0, buffer.data(), nullptr));
  editBuffer_ = std::move(buffer);
  pendingMemos_.clear();
  modified_ = false;
  state_ = TDataSetState::dsEdit;
  Notify(TDataEvent::deUpdateState);
}

// Frees the blobs opened on a record buffer, whatever happens.
class TDataSet::OpenBlobs {
 public:
  // buffer is held by reference and must outlive this object; Post passes editBuffer_ and
  // readField a row buffer.
  OpenBlobs(kbe::hDBICur cursor, std::vector<std::uint8_t>& buffer) : cursor_(cursor), buffer_(buffer) {}
  ~OpenBlobs() {
    // The free results are ignored so the destructor cannot throw during unwinding.
    for (std::uint16_t field : fields_) Bde::DbiFreeBlob(cursor_, buffer_.data(), field);
  }
  OpenBlobs(const OpenBlobs&) = delete;
  OpenBlobs& operator=(const OpenBlobs&) = delete;
  void open(std::uint16_t field, std::uint32_t mode) {
    CheckEngine(Bde::DbiOpenBlob(cursor_, buffer_.data(), field, mode));
    // A field is recorded only after DbiOpenBlob succeeds, so the destructor frees only blobs that
    // actually opened.
    fields_.push_back(field);
  }

 private:
  kbe::hDBICur cursor_;
  std::vector<std::uint8_t>& buffer_;
  std::vector<std::uint16_t> fields_;
};

void TDataSet::Post() {
  CheckActive();
  checkEditing();
  // A throwing BeforePost stops the post before anything reaches the engine.
  if (BeforePost) BeforePost(*this);
  if (state_ == TDataSetState::dsInsert) {
    // The new record joins the end of the result: everything before it is
    // read first, so that it is not met again.
    fetchAll();
    {
      // The inner block ends the OpenBlobs before the record is read back, so the memo blobs are
      // freed first.
      OpenBlobs blobs(cursor_, editBuffer_);
      writeMemos(blobs);
      const kbe::DBIResult result = Bde::DbiInsertRecord(cursor_, 0, editBuffer_.data());
      // A failed insert throws with the data set still in insert mode and the edit buffer intact.
      if (result != 0) throw EngineError(result);
    }
    // The record is in the file now; whatever follows must not fail the post.
    Row row;
    std::memcpy(row.bookmark.data(), editBuffer_.data(), 16);
    auto buffer = std::make_unique<Buffer>(recordSize_);
    // If the read-back fails, the row keeps the bookmark from the edit buffer and has no cached
    // buffer; rowBuffer loads it later.
    const bool read = Bde::DbiGetRecord(cursor_, 0, buffer->data(), nullptr) == 0;
    if (read) std::memcpy(row.bookmark.data(), buffer->data(), 16);
    rows_.push_back(std::move(row));
    // current_ is set directly and not through setCurrent, so no scroll event fires; the
    // deDataSetChange below covers it.
    current_ = static_cast<int>(rows_.size()) - 1;
    if (read) keepBuffer(current_, std::move(buffer));
  } else {
    Row& row = rows_[static_cast<std::size_t>(current_)];
    // The engine cursor must stand on the edited record before DbiModifyRecord.
    positionOn(row);
    {
      OpenBlobs blobs(cursor_, editBuffer_);
      writeMemos(blobs);
      const kbe::DBIResult result = Bde::DbiModifyRecord(cursor_, editBuffer_.data(), kTrue16);
      if (result != 0) {
        // The error is built from the modify's result before the lock release makes another engine
        // call.
        EDBEngineError error = EngineError(result);
        // The engine keeps the failed edit pending; a later post starts afresh.
        Bde::DbiRelRecordLock(cursor_, 0);
        throw error;
      }
    }
    // Read the record as stored (the cursor stands on it).
    auto buffer = std::make_unique<Buffer>(recordSize_);
    if (Bde::DbiGetRecord(cursor_, 0, buffer->data(), nullptr) == 0) {
      std::memcpy(row.bookmark.data(), buffer->data(), 16);
      keepBuffer(current_, std::move(buffer));
    } else {
      // The old cached buffer no longer matches the stored record, so it is dropped and reloads on
      // the next access.
      dropBuffer(current_);
    }
  }
  // clear() keeps the allocation; Close later overwrites it through the capacity.
  editBuffer_.clear();
  pendingMemos_.clear();
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
  // After a post a real record is current, so neither edge flag holds.
  bof_ = eof_ = false;
  Notify(TDataEvent::deDataSetChange);
  if (AfterPost) AfterPost(*this);
}

// Writes each pending memo into its blob in the edit buffer before the insert or modify. blobs
// must be built on editBuffer_ and stay alive until that call. Each blob is truncated to zero and
// then filled, so a null or empty value leaves it empty.
void TDataSet::writeMemos(OpenBlobs& blobs) {
  for (const auto& [index, value] : pendingMemos_) {
    // pendingMemos_ is keyed by the field's position in fields_ (fieldIndex), mapped here to the
    // engine's field number.
    const std::uint16_t field = fields_[static_cast<std::size_t>(index)]->desc_.iFldNum;
    blobs.open(field, 0);  // read-write: the insert or modify writes it back
    CheckEngine(Bde::DbiTruncateBlob(cursor_, editBuffer_.data(), field, 0));
    if (value && !value->empty())
      CheckEngine(Bde::DbiPutBlob(cursor_, editBuffer_.data(), field, 0, static_cast<std::uint32_t>(value->size()),
                                  reinterpret_cast<const std::uint8_t*>(value->data())));
  }
}

// Outside edit or insert mode this does nothing. The cached row is untouched, because changes went
// only to the edit buffer and pendingMemos_.
void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  editBuffer_.clear();
  pendingMemos_.clear();
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
  Notify(TDataEvent::deDataSetChange);
  if (AfterCancel) AfterCancel(*this);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting during an insert only discards the new record.
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  checkCanModify();
  if (rows_.empty()) throw EDatabaseError(QStringLiteral("Cannot delete from an empty data set"));
  // The details' changes are stored first (deleting a group may take its
  // accounts with it).
  checkDetailsBrowseMode();
  // A throwing BeforeDelete stops the delete before the engine is called.
  if (BeforeDelete) BeforeDelete(*this);
  positionOn(rows_[static_cast<std::size_t>(current_)]);
  CheckEngine(Bde::DbiDeleteRecord(cursor_, nullptr));
  // The record is gone; from here on nothing fails the delete.
  editBuffer_.clear();
  pendingMemos_.clear();
  modified_ = false;
  state_ = TDataSetState::dsBrowse;
  // dropBuffer must run before the erase: it indexes rows_ by current_ and removes that index from
  // loadedRows_.
  dropBuffer(current_);
  rows_.erase(rows_.begin() + current_);
  // The rows after it move up by one.
  for (int& i : loadedRows_)
    if (i > current_) --i;
  int row = current_;
  // When the deleted row was last in the cache, one more record is fetched to stand on. Example: 3
  // rows all fetched, delete row 2, and fetchNext returns false, so row 1 becomes current.
  if (row >= static_cast<int>(rows_.size())) {
    bool more = false;
    try {
      more = fetchNext();
    } catch (const EDatabaseError&) {
      // A failed read ends fetching rather than failing a delete that has already happened.
      allFetched_ = true;
    }
    if (!more) row = static_cast<int>(rows_.size()) - 1;
  }
  current_ = row;
  bof_ = eof_ = rows_.empty();
  Notify(TDataEvent::deDataSetChange);
  if (AfterDelete) AfterDelete(*this);
}

// ---- data sets: fields ----------------------------------------------------------------------

TField* TDataSet::FindField(const QString& name) const {
  // The match is case-insensitive and the first one wins; null when no field has the name.
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return *f;
  throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

void TDataSet::setDisplayFormat(const QString& fieldName, const QString& format) {
  // Formats are keyed by the upper-cased name, so lookups ignore case. They live apart from
  // fields_, so they survive rebinding and may name a field that does not exist.
  displayFormats_[fieldName.toUpper()] = format;
}

QString TDataSet::DisplayFormat(const QString& fieldName) const {
  const auto it = displayFormats_.find(fieldName.toUpper());
  return it == displayFormats_.end() ? QString() : it->second;
}

// Reads a field of any row, fetching up to it. An inactive data set, a negative or unreachable
// row, or a field of another data set gives an invalid value.
QVariant TDataSet::ValueAt(int row, const TField& field) {
  if (!Active() || row < 0 || &field.DataSet() != this) return {};
  // Only edit mode shows the pending values on the current row; during an insert the cached row is
  // read.
  if (row == current_ && state_ == TDataSetState::dsEdit) return readField(field, &editBuffer_);
  if (!fetchTo(row)) return {};
  // lastTouched_ keeps this row's buffer through the trimming that rowBuffer may trigger.
  lastTouched_ = row;
  return readField(field, &rowBuffer(row));
}

// The text comes from displayText applied to ValueAt, so an unreachable row is formatted from an
// invalid value.
QString TDataSet::DisplayTextAt(int row, const TField& field) { return displayText(field, ValueAt(row, field)); }

// The identity of the field object decides, not its name; -1 for a field not owned here. This
// index keys pendingMemos_.
int TDataSet::fieldIndex(const TField& field) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].get() == &field) return static_cast<int>(i);
  return -1;
}

bool TDataSet::fieldIsNull(const TField& field, Buffer* buffer) {
  if (!buffer || !cursor_) return true;
  if (field.IsBlob()) {
    // In the edit buffer a pending memo overrides the engine: a null or empty pending value counts
    // as null.
    if (buffer == &editBuffer_) {
      const auto it = pendingMemos_.find(fieldIndex(field));
      if (it != pendingMemos_.end()) return !it->second || it->second->empty();
    }
    std::int32_t blank = 0;
    // Other blobs use the engine's blank flag, without reading their contents.
    CheckEngine(Bde::DbiGetField(cursor_, field.desc_.iFldNum, buffer->data(), nullptr, &blank));
    return blank != 0;
  }
  // Non-blob fields are null exactly when readField yields an invalid value.
  return !readField(field, buffer).isValid();
}

// Decodes one field from a record buffer into a QVariant. Without a buffer or cursor, and for a
// blank field or an unknown type, it gives an invalid value.
QVariant TDataSet::readField(const TField& field, Buffer* buffer) {
  if (!buffer || !cursor_) return {};
  const kbe::FLDDesc& d = field.desc_;
  if (field.IsBlob()) {
    std::string bytes;
    if (buffer == &editBuffer_) {
      const auto it = pendingMemos_.find(fieldIndex(field));
      if (it != pendingMemos_.end()) {
        // A pending null or empty memo reads as null; a non-empty one is returned without touching
        // the engine.
        if (!it->second || it->second->empty()) return {};
        bytes = *it->second;
      }
    }
    if (bytes.empty()) {
      if (fieldIsNull(field, buffer)) return {};
      OpenBlobs blob(cursor_, *buffer);
      // Mode 1 opens the blob read-only; the OpenBlobs frees it when this block ends.
      blob.open(d.iFldNum, 1);  // read-only
      std::uint32_t size = 0;
      CheckEngine(Bde::DbiGetBlobSize(cursor_, buffer->data(), d.iFldNum, &size));
      bytes.resize(size);
      std::uint32_t read = 0;
      if (size > 0) {
        const kbe::DBIResult result = Bde::DbiGetBlob(cursor_, buffer->data(), d.iFldNum, 0, size,
                                                      reinterpret_cast<std::uint8_t*>(bytes.data()), &read);
        // kEndOfBlob is accepted, and the string is then cut to the bytes actually read.
        if (result != 0 && result != kEndOfBlob) throw EngineError(result);
      }
      bytes.resize(read);
      // An empty blob reads as null, the same as a blank one.
      if (bytes.empty()) return {};
    }
    if (field.DataType() == TFieldType::ftMemo) return fromAnsi(bytes);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  // The value buffer is zero-filled with two spare bytes beyond iLen.
  std::vector<std::uint8_t> value(d.iLen + 2u, 0);
  std::int32_t blank = 0;
  CheckEngine(Bde::DbiGetField(cursor_, d.iFldNum, buffer->data(), value.data(), &blank));
  if (blank) return {};
  switch (field.DataType()) {
    case TFieldType::ftString:
      // strnlen stops at iLen, so a string filling its whole slot without a terminator is still
      // read within bounds.
      return fromAnsi(std::string(reinterpret_cast<const char*>(value.data()),
                                  strnlen(reinterpret_cast<const char*>(value.data()), d.iLen)));
    case TFieldType::ftSmallint: {
      std::int16_t n;
      std::memcpy(&n, value.data(), 2);
      return static_cast<int>(n);
    }
    case TFieldType::ftInteger: {
      std::int32_t n;
      std::memcpy(&n, value.data(), 4);
      return static_cast<int>(n);
    }
    case TFieldType::ftBoolean: {
      std::int16_t n;
      std::memcpy(&n, value.data(), 2);
      return n != 0;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      double x;
      std::memcpy(&x, value.data(), 8);
      return x;
    }
    case TFieldType::ftDateTime: {
      double x;
      std::memcpy(&x, value.data(), 8);
      const QDateTime dt = TimestampToDateTime(x);
      // A timestamp that converts to an invalid date reads as null.
      return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case TFieldType::ftBytes:
      // Byte fields always return the full iLen bytes, including any zero padding.
      return QByteArray(reinterpret_cast<const char*>(value.data()), d.iLen);
    default:
      return {};
  }
}

void TDataSet::putSlot(TField& field, const void* value) {
  // A null value pointer writes a null into the field, as used for null assignments in writeField.
  CheckEngine(Bde::DbiPutField(cursor_, field.desc_.iFldNum, editBuffer_.data(), value));
}

// Converts a value to the field's engine form and writes it into the edit buffer. It needs an
// active data set in edit or insert mode and a writable field. Blob values wait in pendingMemos_
// until Post; the others go straight into the buffer. Each successful write sets modified_ and
// sends deFieldChange.
void TDataSet::writeField(TField& field, const QVariant& value) {
  CheckActive();
  checkEditing();
  if (field.ReadOnly()) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.FieldName()));
  const kbe::FLDDesc& d = field.desc_;
  const QString& name = field.FieldName();
  const bool isText = value.typeId() == QMetaType::QString;
  // An empty text for a field that is not text means null.
  const bool null =
      !value.isValid() || (isText && field.DataType() != TFieldType::ftString &&
                           field.DataType() != TFieldType::ftMemo && value.toString().trimmed().isEmpty());
  auto invalid = [&](const char* what) {
    return EDatabaseError(QStringLiteral("'%1' is not a valid %2 for field '%3'").arg(value.toString(), what, name));
  };
  if (field.IsBlob()) {
    std::optional<std::string> bytes;
    if (!null) {
      if (field.DataType() == TFieldType::ftMemo) {
        const QString text =
            value.typeId() == QMetaType::QDateTime ? DateTimeToText(value.toDateTime()) : value.toString();
        bytes = ansiForField(text, name);
      } else {
        const QByteArray raw = value.toByteArray();
        bytes = std::string(raw.constData(), static_cast<std::size_t>(raw.size()));
      }
    }
    // std::nullopt records a null memo; writeMemos then leaves the blob empty.
    pendingMemos_[fieldIndex(field)] = std::move(bytes);
  } else if (null) {
    putSlot(field, nullptr);
  } else {
    std::vector<std::uint8_t> slot(d.iLen, 0);
    switch (field.DataType()) {
      case TFieldType::ftString: {
        QString text;
        if (value.typeId() == QMetaType::QDateTime)
          text = DateTimeToText(value.toDateTime());
        else if (value.typeId() == QMetaType::Bool)
          text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else
          text = value.toString();
        const std::string ansi = ansiForField(text, name);
        // An embedded zero byte would cut the stored string short, so it is refused.
        if (ansi.find('\0') != std::string::npos)
          throw EDatabaseError(QStringLiteral("Field '%1' cannot hold a null character").arg(name));
        // The limit applies to the converted bytes: with iUnits1 of 20, a 21-byte text throws, and
        // a negative limit allows only empty text.
        if (ansi.size() > static_cast<std::size_t>(std::max<int>(d.iUnits1, 0)))
          throw EDatabaseError(
              QStringLiteral("The text is too long for field '%1' (at most %2 characters)").arg(name).arg(d.iUnits1));
        std::memcpy(slot.data(), ansi.data(), ansi.size());
        break;
      }
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger: {
        bool ok = false;
        qlonglong n = 0;
        if (isText)
          n = value.toString().trimmed().toLongLong(&ok);
        else if (value.typeId() == QMetaType::Bool) {
          n = value.toBool() ? 1 : 0;
          ok = true;
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
          const double x = value.toDouble();
          // A double must be finite and whole: 3.0 is stored as 3, while 3.5 throws.
          ok = std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.2e18;
          n = ok ? static_cast<qlonglong>(x) : 0;
        } else
          n = value.toLongLong(&ok);
        const bool small = field.DataType() == TFieldType::ftSmallint;
        const qlonglong low = small ? -32768 : std::numeric_limits<std::int32_t>::min();
        const qlonglong high = small ? 32767 : std::numeric_limits<std::int32_t>::max();
        // Example: 40000 into a smallint field throws, because the range there is -32768 to 32767.
        if (!ok || n < low || n > high) throw invalid("integer");
        if (small) {
          const auto v = static_cast<std::int16_t>(n);
          std::memcpy(slot.data(), &v, 2);
        } else {
          const auto v = static_cast<std::int32_t>(n);
          std::memcpy(slot.data(), &v, 4);
        }
        break;
      }
      case TFieldType::ftBoolean: {
        bool b = false;
        // Only text that parseBoolean rejects throws; other types are converted with toBool.
        if (isText ? !parseBoolean(value.toString(), b) : false) throw invalid("Boolean value");
        if (!isText) b = value.toBool();
        const std::int16_t v = b ? 1 : 0;
        std::memcpy(slot.data(), &v, 2);
        break;
      }
      case TFieldType::ftFloat:
      case TFieldType::ftCurrency: {
        bool ok = false;
        const double x = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        // Infinite and NaN values are refused, even when the conversion reports success.
        if (!ok || !std::isfinite(x)) throw invalid("number");
        std::memcpy(slot.data(), &x, 8);
        break;
      }
      case TFieldType::ftDateTime: {
        QDateTime dt;
        if (isText)
          dt = TextToDateTime(value.toString(), nullptr);
        else if (value.typeId() == QMetaType::QDate)
          dt = QDateTime(value.toDate(), QTime(0, 0));
        else
          dt = value.toDateTime();
        if (!dt.isValid()) throw invalid("date");
        const double x = DateTimeToTimestamp(dt);
        std::memcpy(slot.data(), &x, 8);
        break;
      }
      case TFieldType::ftBytes: {
        const QByteArray raw = value.toByteArray();
        // Shorter values are zero-padded, because the slot was zero-filled.
        if (raw.size() > d.iLen) throw EDatabaseError(QStringLiteral("The value is too long for field '%1'").arg(name));
        std::memcpy(slot.data(), raw.constData(), static_cast<std::size_t>(raw.size()));
        break;
      }
      default:
        throw EDatabaseError(QStringLiteral("Field '%1' is of a type that cannot be written").arg(name));
    }
    putSlot(field, slot.data());
  }
  // modified_ is what CheckBrowseMode uses to choose between Post and Cancel.
  modified_ = true;
  Notify(TDataEvent::deFieldChange, &field);
}

// ---- data sets: notifications ---------------------------------------------------------------

void TDataSet::addSource(TDataSource* source) {
  // A source added twice is kept once, so it receives each notification only once.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void TDataSet::removeSource(TDataSource* source) noexcept {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
}

void TDataSet::Notify(TDataEvent event, TField* field) {
  if (disableCount_ > 0) return;
  // A snapshot of guarded pointers lets a source destroyed during dispatch be skipped instead of
  // dereferenced.
  std::vector<QPointer<TDataSource>> sources;
  for (TDataSource* s : sources_) sources.emplace_back(s);
  for (const QPointer<TDataSource>& s : sources)
    if (s && s->dataSet_ == this) s->dispatch(event, field);
}

void TDataSet::EnableControls() {
  // An unbalanced call at zero does nothing. The final call sends one catch-up event:
  // deDataSetChange when active, deUpdateState otherwise.
  if (disableCount_ > 0 && --disableCount_ == 0)
    Notify(Active() ? TDataEvent::deDataSetChange : TDataEvent::deUpdateState);
}

