/*
 * Keeps a journal's edits, deletions and clears in memory and words entries in Russian for
 * display. Add takes entries in journal order and stores each kept one once in changes_;
 * of_record_ and clears_ hold only positions in it. The queries look up those positions and return
 * pointers into changes_, which stay valid as changes are added but not after a create or copy-of
 * entry empties it. The text functions use none of this state.
 */
#include "log/audit/audit_history.h"

#include <algorithm>
#include <array>
#include <utility>

#include "log/audit/audit_journal.h"

namespace ionlog {

void AuditHistory::AddLines(const std::vector<AuditLine>& lines) {
  for (const AuditLine& line : lines) {
    if (line.entry && line.ended) Add(*line.entry);
  }
}

void AuditHistory::Add(const AuditEntry& entry) {
  const std::string_view kind = entry.kind;
  if (kind == audit_kind::kCreate || kind == audit_kind::kCopyOf) {
    changes_.clear();
    of_record_.clear();
    clears_.clear();
    return;
  }
  const bool per_record = kind == audit_kind::kEdit || kind == audit_kind::kDelete;
  if (!per_record && kind != audit_kind::kClear) return;
  // An edit or deletion names one record, while a clear carries a count, under a different key.
  const std::optional<int64_t> record = entry.Number(per_record ? "record" : "records");
  if (!record) return;  // nothing to place it by
  // Taken before push_back, so it is the new entry's own index. Indexes grow in journal order,
  // which ChangesOf relies on when it sorts them.
  const size_t at = changes_.size();
  changes_.push_back(entry);
  if (per_record) {
    of_record_[*record].push_back(at);
  } else {
    clears_.push_back(at);
  }
}

std::vector<const AuditEntry*> AuditHistory::EditsOf(int64_t record, std::string_view field) const {
  std::vector<const AuditEntry*> edits;
  const auto found = of_record_.find(record);
  if (found == of_record_.end()) return edits;
  for (size_t at : found->second) {
    const AuditEntry& entry = changes_[at];
    // An entry without a "field" detail does not match even an empty `field`, because an empty
    // optional equals no value.
    if (entry.kind == audit_kind::kEdit && entry.Detail("field") == field) edits.push_back(&entry);
  }
  return edits;
}

std::vector<const AuditEntry*> AuditHistory::ChangesOf(const std::vector<int64_t>& records) const {
  std::vector<size_t> touching;
  for (int64_t record : records) {
    const auto found = of_record_.find(record);
    if (found != of_record_.end()) {
      touching.insert(touching.end(), found->second.begin(), found->second.end());
    }
  }
  // A clear takes every record up to its count: it touches the lowest one if any.
  if (!records.empty()) {
    for (size_t at : clears_) {
      // With the numbers ascending, front() is the lowest: a clear with records=5 touches {3, 9},
      // as 5 >= 3, but not {6, 9}.
      if (changes_[at].Number("records").value_or(0) >= records.front()) touching.push_back(at);
    }
  }
  std::sort(touching.begin(), touching.end());
  // A number given twice in `records` would list its changes twice. unique drops only equal
  // neighbours, so the sort must come first.
  touching.erase(std::unique(touching.begin(), touching.end()), touching.end());
  std::vector<const AuditEntry*> changes;
  changes.reserve(touching.size());
  for (size_t at : touching) changes.push_back(&changes_[at]);
  return changes;
}

std::string AuditTimeText(std::string_view time) {
  // YYYY-MM-DDTHH:MM:SS followed by the offset.
  if (time.size() < 19 || time[10] != 'T') return std::string(time);
  std::string text(time.substr(0, 19));
  text[10] = ' ';
  return text;
}

std::string AuditKindTitle(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTitles = {{
      {audit_kind::kCreate, "Создана таблица"},
      {audit_kind::kOpen, "Открыта таблица"},
      {audit_kind::kExisting, "Запись до начала журнала"},
      {audit_kind::kAppend, "Добавлено показание"},
      {audit_kind::kEdit, "Изменено поле"},
      {audit_kind::kDelete, "Удалена запись"},
      {audit_kind::kClear, "Таблица очищена"},
      {audit_kind::kSaveAs, "Сохранена копия"},
      {audit_kind::kCopyOf, "Копия таблицы"},
      {audit_kind::kStart, "Пуск"},
      {audit_kind::kStop, "Стоп"},
      {audit_kind::kRecovered, "Показание, записанное перед сбоем"},
      {audit_kind::kLost, "Показание не попало в таблицу"},
      {audit_kind::kTorn, "Строка журнала оборвана сбоем"},
  }};
  for (const auto& [name, title] : kTitles) {
    if (name == kind) return std::string(title);
  }
  return std::string(kind);
}

std::string AuditEditsText(const std::vector<const AuditEntry*>& edits) {
  std::string text;
  for (const AuditEntry* edit : edits) {
    if (!text.empty()) text += "\n\n";
    // A missing "old" or "new" shows as an empty text, so the edit still gets its paragraph.
    text += "Было: " + std::string(edit->Detail("old").value_or(""));
    text += "\nСтало: " + std::string(edit->Detail("new").value_or(""));
    text += "\nИзменил: " + edit->by.user + ", " + AuditTimeText(edit->time);
  }
  return text;
}

}  // namespace ionlog
