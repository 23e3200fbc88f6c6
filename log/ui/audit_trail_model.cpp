/*
 * Presents a journal and the check's findings as one flat table through two lists of indexes,
 * shown_findings_ and shown_. SetFilter rebuilds both lists within a model reset and leaves the
 * stored data alone, so filtering copies no entries. data() sends a row to FindingText or CellText
 * according to which list it falls in, and CellText parses the journal line on demand.
 */
#include "log/ui/audit_trail_model.h"

#include <QBrush>
#include <QColor>
#include <array>
#include <string>
#include <string_view>

#include "log/audit/audit_history.h"
#include "log/table/audit_finding_text.h"
#include "log/table/log_schema.h"

namespace ionlog {
namespace {

// The length is passed along because a string_view need not end in a null character.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Indexed by Column, so the order here must follow that enum.
constexpr std::array<const char*, AuditTrailModel::kColumns> kTitles = {
    "Время", "Пользователь", "Компьютер", "Событие",    "Запись",
    "Поле",  "Было",         "Стало",     "Подробности"};

// Details shown in columns of their own, or of no use to a reader (the record's digest).
bool HasColumn(std::string_view key) {
  for (std::string_view own : {"record", "records", "field", "old", "new", "sha256"}) {
    if (key == own) return true;
  }
  return false;
}

}  // namespace

// The first SetFilter fills the index lists; without it the model would have no rows. Its
// arguments hide single readings and keep all records.
AuditTrailModel::AuditTrailModel(AuditTrail trail, std::vector<AuditFinding> findings,
                                 QObject* parent)
    : QAbstractTableModel(parent), trail_(std::move(trail)), findings_(std::move(findings)) {
  SetFilter(false, 0);
}

// A `record` of 0 or less means no record filter. `readings` affects journal lines only, so
// findings stay listed whatever its value. Both lists keep the order of their sources.
void AuditTrailModel::SetFilter(bool readings, int64_t record) {
  beginResetModel();
  shown_findings_.clear();
  for (size_t at = 0; at < findings_.size(); ++at) {
    if (record <= 0 || findings_[at].record == record) shown_findings_.push_back(at);
  }
  shown_.clear();
  for (size_t line = 0; line < trail_.size(); ++line) {
    if (!readings && trail_.line(line).reading) continue;
    if (record > 0 && !trail_.Touches(line, record)) continue;
    shown_.push_back(line);
  }
  endResetModel();
}

int AuditTrailModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(shown_findings_.size() + shown_.size());
}

int AuditTrailModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant AuditTrailModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const bool finding = IsFindingRow(index.row());
  if (role == Qt::ForegroundRole)
    return finding ? QVariant(QBrush(QColor(0xB0, 0, 0))) : QVariant();
  // The tooltip repeats the cell's text, so a value cut by a narrow column can be read in full.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (finding) return FindingText(findings_[shown_findings_[index.row()]], index.column());
  // Journal rows start after the findings: with 2 findings shown, row 5 is shown_[3].
  return CellText(shown_[index.row() - shown_findings_.size()], index.column());
}

// A finding has no time, user or computer here, so those columns fall to the default and stay
// empty.
QString AuditTrailModel::FindingText(const AuditFinding& finding, int column) {
  switch (column) {
    case kKind:
      return ToQString(AuditFindingTitle(finding));
    case kRecord:
      return finding.record > 0 ? QString::number(finding.record) : QString();
    case kField:
      return finding.field.empty() ? QString() : ToQString(LogFieldTitle(finding.field));
    case kOld:
      return ToQString(finding.journal_text);
    case kNew:
      return ToQString(finding.table_text);
    case kDetails:
      return ToQString(AuditFindingText(finding));
    default:
      return {};
  }
}

QString AuditTrailModel::CellText(size_t line, int column) const {
  // parsed_line_ starts at SIZE_MAX, so the first call parses. A failed parse is kept too, with
  // its reason, and is not retried for the row's other cells. The key is the journal line, not the
  // row, and trail_ is not changed after construction, so a new filter leaves the kept entry
  // valid.
  if (line != parsed_line_) {
    parsed_reason_.clear();
    parsed_ = trail_.Entry(line, parsed_reason_);
    parsed_line_ = line;
  }
  if (!parsed_) {
    // A line that is no entry is listed as it stands, with the reason.
    if (column == kKind) return QStringLiteral("Строка не разобрана: ") + ToQString(parsed_reason_);
    return column == kDetails ? ToQString(trail_.Text(line)) : QString();
  }
  const AuditEntry& entry = *parsed_;
  switch (column) {
    case kTime:
      return ToQString(AuditTimeText(entry.time));
    case kUser:
      return ToQString(entry.by.user);
    case kComputer:
      return ToQString(entry.by.computer);
    case kKind:
      return ToQString(AuditKindTitle(entry.kind));
    case kRecord:
      // A clear covers a range of records, from 1 to the line's record: 250 is shown as "1–250".
      if (trail_.line(line).clear) return QStringLiteral("1–%1").arg(trail_.line(line).record);
      return ToQString(entry.Detail("record").value_or(""));
    case kField: {
      const std::optional<std::string_view> field = entry.Detail("field");
      return field ? ToQString(LogFieldTitle(*field)) : QString();
    }
    case kOld:
      return ToQString(entry.Detail("old").value_or(""));
    case kNew:
      return ToQString(entry.Detail("new").value_or(""));
    // Joins the details that have no column, in the entry's order: a=1, old=5, b=2 gives "a=1;
    // b=2".
    case kDetails: {
      std::string details;
      for (const auto& [key, value] : entry.details) {
        if (HasColumn(key)) continue;
        if (!details.empty()) details += "; ";
        details += key + "=" + value;
      }
      return ToQString(details);
    }
    default:
      return {};
  }
}

QVariant AuditTrailModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Keeps the index within kTitles.
  if (section < 0 || section >= kColumns) return {};
  return QString::fromUtf8(kTitles[section]);
}

}  // namespace ionlog
