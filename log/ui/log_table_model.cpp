/*
 * Presents the table's active records to a Qt view as a list of record numbers, fetching text only
 * when a cell is asked for. A read goes from row to record number to CachedRow, which loads the
 * whole record on a miss. Changes travel the other way: the observer methods adjust the row list
 * and drop stale text, then the views are told. Edits and deletions made through the model call
 * those same methods directly, so a repeated notice for one record must be harmless. The row list
 * has to stay ascending, because it is searched by bisection.
 */
#include "log/ui/log_table_model.h"

#include <QFont>
#include <algorithm>
#include <exception>

#include "app/error_text.h"
#include "log/audit/audit_history.h"
#include "log/table/audit_finding_text.h"
#include "log/table/log_schema.h"

namespace ionlog {
namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LogTableModel::LogTableModel(LogTable* table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  table_->AddObserver(this);
  MapColumns();
  rows_ = table_->ActiveRecordNumbers();
}

// The table must outlive the model, since it is still called here to drop its pointer to this
// observer.
LogTableModel::~LogTableModel() { table_->RemoveObserver(this); }

void LogTableModel::SetErrorHandler(std::function<void(const QString&)> handler) {
  error_handler_ = std::move(handler);
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kGridColumnCount;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
  // A valid index never has a negative row, so only the upper end is tested.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::AlignVCenter |
                               (IsNumericColumn(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
  }
  if (role == kEditedRole) return !EditsOfCell(index).empty();
  if (role == kTamperedRole) return !FindingsOfCell(index).empty();
  if (role == Qt::ToolTipRole) return ToolTip(index);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  try {
    // The cached row is referenced only until a later call evicts or forgets it; the text is
    // copied into the QVariant at once.
    return CachedRow(rows_[index.row()])[index.column()];
  } catch (const std::exception&) {
    return {};  // a record that cannot be read shows empty; the next reset re-reads the table
  }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) return {};  // rows carry no numbers of their own
  if (section < 0 || section >= kGridColumnCount) return {};
  switch (role) {
    case Qt::DisplayRole:
      return ToQString(kGridColumns[section].title);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignCenter);
    default:
      return {};
  }
}

Qt::ItemFlags LogTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  // A column whose field the open table lacks is mapped to -1 and stays read-only.
  if (field_of_column_[index.column()] >= 0) result |= Qt::ItemIsEditable;
  return result;
}

bool LogTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || field_of_column_[index.column()] < 0) {
    return false;
  }
  const int64_t recno = rows_[index.row()];
  QString text = value.toString();
  // Spaces around a number are dropped, so " 42 " is stored as "42", while text fields keep the
  // spaces as typed.
  if (IsNumericColumn(index.column())) text = text.trimmed();
  try {
    table_->SetFieldText(recno, kGridColumns[index.column()].field, text.toStdString());
  } catch (const std::exception& error) {
    if (error_handler_) error_handler_(QString::fromStdString(ErrorBoxText(error)));
    return false;
  }
  // Shown at once even while the table's notices are held: the edit came from this grid.
  LogRecordChanged(recno);
  return true;
}

// If DeleteRecord throws, the row stays in place. If the table has already sent its own notice,
// the second LogRecordDeleted finds no such row and does nothing.
void LogTableModel::DeleteRow(int row) {
  const int64_t recno = RecNoOfRow(row);
  if (recno == 0) return;
  table_->DeleteRecord(recno);
  LogRecordDeleted(recno);
}

int LogTableModel::TextByteLimit(int column) const {
  return column >= 0 && column < kGridColumnCount ? text_limit_of_column_[column] : 0;
}

int64_t LogTableModel::RecNoOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row] : 0;
}

// With rows 2, 5, 9, record 5 gives row 1; record 6 stops at 9, which does not match, and gives
// -1.
int LogTableModel::RowOfRecNo(int64_t recno) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), recno);
  return it != rows_.end() && *it == recno ? static_cast<int>(it - rows_.begin()) : -1;
}

void LogTableModel::LogTableReset() {
  beginResetModel();
  // Cached texts are keyed by record number alone, and after a reset the same number may stand for
  // different contents or a different field layout.
  cache_.clear();
  cache_index_.clear();
  MapColumns();
  rows_ = table_->ActiveRecordNumbers();
  endResetModel();
}

void LogTableModel::LogRecordAppended(int64_t recno) {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), recno);
  // A record already listed is ignored, so a repeated notice cannot show it twice.
  if (it != rows_.end() && *it == recno) return;
  const int row = static_cast<int>(it - rows_.begin());
  // Inserting at the bisection point keeps the order: adding 7 to 2, 5, 9 puts it at row 2. Qt
  // needs the begin call before the list changes and the end call after.
  beginInsertRows(QModelIndex(), row, row);
  rows_.insert(it, recno);
  endInsertRows();
}

void LogTableModel::LogRecordChanged(int64_t recno) {
  // The old text must go before dataChanged is emitted, because views answer that signal by
  // reading the cell again.
  Forget(recno);
  const int row = RowOfRecNo(recno);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, kGridColumnCount - 1));
}

void LogTableModel::LogRecordDeleted(int64_t recno) {
  Forget(recno);
  const int row = RowOfRecNo(recno);
  if (row < 0) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void LogTableModel::LogCurrentChanged(int64_t recno) { emit currentRowChanged(RowOfRecNo(recno)); }

void LogTableModel::LogAuditFindingsChanged() { emit auditMarksChanged(); }

// A hit moves the record to the front of the list; splice relinks the node without invalidating
// the iterators kept in the index. The returned reference lasts only while the record stays
// cached.
const LogTableModel::Row& LogTableModel::CachedRow(int64_t recno) const {
  if (auto found = cache_index_.find(recno); found != cache_index_.end()) {
    cache_.splice(cache_.begin(), cache_, found->second);
    return found->second->second;
  }
  // The record is read before the cache is touched, so a failed read leaves the cache unchanged.
  const std::vector<std::string> texts = table_->ReadRecordTexts(recno);
  Row row(kGridColumnCount);
  for (int column = 0; column < kGridColumnCount; ++column) {
    const int field = field_of_column_[column];
    if (field >= 0 && field < static_cast<int>(texts.size())) row[column] = ToQString(texts[field]);
  }
  // At 256 cached rows the least recently used one, at the back, makes room. Its index entry goes
  // first, since its key is read from the node about to be removed.
  if (cache_.size() >= kCacheRows) {
    cache_index_.erase(cache_.back().first);
    cache_.pop_back();
  }
  cache_.emplace_front(recno, std::move(row));
  cache_index_[recno] = cache_.begin();
  return cache_.front().second;
}

void LogTableModel::Forget(int64_t recno) {
  if (auto found = cache_index_.find(recno); found != cache_index_.end()) {
    cache_.erase(found->second);
    cache_index_.erase(found);
  }
}

// All three vectors get their full length even when the table is closed, so lookups by grid column
// stay within bounds.
void LogTableModel::MapColumns() {
  field_of_column_.assign(kGridColumnCount, -1);
  numeric_column_.assign(kGridColumnCount, false);
  text_limit_of_column_.assign(kGridColumnCount, 0);
  if (!table_->IsOpen()) return;
  const DbfTable& table = table_->table();
  for (int column = 0; column < kGridColumnCount; ++column) {
    const int field = table.FieldIndex(kGridColumns[column].field);
    field_of_column_[column] = field;
    if (field < 0) continue;
    const FieldInfo& info = table.fields()[field];
    numeric_column_[column] = IsNumericField(info);
    // Only fields of type 'C' get a limit: one of length 20 yields 20 bytes, and other types keep
    // 0.
    if (info.type == 'C') text_limit_of_column_[column] = info.length;
  }
}

bool LogTableModel::IsNumericColumn(int column) const { return numeric_column_[column]; }

std::vector<const AuditEntry*> LogTableModel::EditsOfCell(const QModelIndex& index) const {
  const AuditHistory* history = table_->audit_history();
  const int field = field_of_column_[index.column()];
  if (history == nullptr || history->empty() || field < 0) return {};
  // The lookup uses the record number, not the row, because rows shift when records are removed.
  return history->EditsOf(rows_[index.row()], table_->table().fields()[field].name);
}

std::vector<const AuditFinding*> LogTableModel::FindingsOfCell(const QModelIndex& index) const {
  const AuditFindings& findings = table_->audit_findings();
  const int field = field_of_column_[index.column()];
  if (findings.empty() || field < 0) return {};
  return findings.Of(rows_[index.row()], table_->table().fields()[field].name);
}

// Findings come first, then edits, with a blank line between blocks. Without either, an invalid
// QVariant is returned, so no tooltip appears.
QVariant LogTableModel::ToolTip(const QModelIndex& index) const {
  std::string text;
  for (const AuditFinding* finding : FindingsOfCell(index)) {
    if (!text.empty()) text += "\n\n";
    text += AuditFindingCellText(*finding);
  }
  const std::vector<const AuditEntry*> edits = EditsOfCell(index);
  if (!edits.empty()) {
    if (!text.empty()) text += "\n\n";
    text += AuditEditsText(edits);
  }
  return text.empty() ? QVariant() : QVariant(ToQString(text));
}

}  // namespace ionlog
