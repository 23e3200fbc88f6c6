/*
 * Checks that a table has the fields a log needs, each of the right kind. CompareWithLogFields
 * collects the names that are missing or of the wrong kind, and RequireLogFields throws
 * NotALogTableError if there are some. The error builds its Russian message at once, as the text
 * of its base class, and keeps the mismatch so that EnglishReason can word the same facts later.
 * Both wordings split the wrong fields into numbers and texts by the kind the log expects, not by
 * what the table has.
 */
#include "log/table/log_fields_check.h"

#include <algorithm>
#include <utility>

#include "log/table/log_schema.h"

namespace ionlog {
namespace {

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

// A name the log does not define counts as text.
bool IsLogNumberField(const std::string& name) {
  for (const FieldDef& def : LogFieldDefs()) {
    if (def.name == name) return def.kind == FieldKind::kNumber;
  }
  return false;
}

// The wrongly kinded fields split by what the log keeps in them: numbers first, then texts.
std::pair<std::vector<std::string>, std::vector<std::string>> SplitByKind(
    const std::vector<std::string>& names) {
  // Names keep their order within each half.
  std::pair<std::vector<std::string>, std::vector<std::string>> split;
  for (const std::string& name : names) {
    (IsLogNumberField(name) ? split.first : split.second).push_back(name);
  }
  return split;
}

std::string RussianMessage(const std::string& path, const LogFieldMismatch& mismatch) {
  std::vector<std::string> parts;
  if (!mismatch.missing.empty()) {
    // The brackets matter: + binds tighter than ?:, so without them the names would follow the
    // plural form only.
    parts.push_back((mismatch.missing.size() == 1 ? "в ней нет поля " : "в ней нет полей ") +
                    JoinNames(mismatch.missing));
  }
  const auto [numbers, texts] = SplitByKind(mismatch.wrong_kind);
  if (!numbers.empty()) {
    parts.push_back(numbers.size() == 1 ? "поле " + numbers[0] + " не числовое"
                                        : "поля " + JoinNames(numbers) + " не числовые");
  }
  if (!texts.empty()) {
    parts.push_back(texts.size() == 1 ? "поле " + texts[0] + " не текстовое"
                                      : "поля " + JoinNames(texts) + " не текстовые");
  }
  std::string message =
      "Не удалось открыть таблицу \"" + path + "\": это не таблица показаний прибора";
  // The first part continues the sentence after a comma, and later ones follow a semicolon.
  for (size_t i = 0; i < parts.size(); ++i) message += (i == 0 ? ", " : "; ") + parts[i];
  return message + ".";
}

}  // namespace

LogFieldMismatch CompareWithLogFields(const std::vector<FieldInfo>& fields) {
  LogFieldMismatch mismatch;
  // The walk is over the log's fields, so extra fields in the table are ignored and the names come
  // out in the log's order.
  for (const FieldDef& def : LogFieldDefs()) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const FieldInfo& f) { return f.name == def.name; });
    // Must come before the test of the kind, which reads the field found.
    if (field == fields.end()) {
      mismatch.missing.push_back(def.name);
    } else if (def.kind == FieldKind::kNumber ? !IsNumericField(*field) : field->type != 'C') {
      // A number field is accepted if IsNumericField says so, a text field only with type 'C'.
      mismatch.wrong_kind.push_back(def.name);
    }
  }
  return mismatch;
}

// The base class is initialised before the members, so the message is made while `mismatch` is
// still whole; the move comes after.
NotALogTableError::NotALogTableError(const std::string& path, LogFieldMismatch mismatch)
    : Error(RussianMessage(path, mismatch)), mismatch_(std::move(mismatch)) {}

std::string NotALogTableError::EnglishReason() const {
  std::vector<std::string> parts;
  const std::vector<std::string>& missing = mismatch_.missing;
  if (!missing.empty()) {
    parts.push_back(missing.size() == 1 ? "the field " + missing[0] + " is missing"
                                        : "the fields " + JoinNames(missing) + " are missing");
  }
  const auto [numbers, texts] = SplitByKind(mismatch_.wrong_kind);
  if (!numbers.empty()) {
    parts.push_back(JoinNames(numbers) +
                    (numbers.size() == 1 ? " is not a numeric field" : " are not numeric fields"));
  }
  if (!texts.empty()) {
    parts.push_back(JoinNames(texts) +
                    (texts.size() == 1 ? " is not a text field" : " are not text fields"));
  }
  std::string reason = "Not a log table: ";
  // The first part follows the colon directly, so it takes no separator.
  for (size_t i = 0; i < parts.size(); ++i) reason += (i == 0 ? "" : "; ") + parts[i];
  return reason + ".";
}

// `path` serves only the message. A normal return means that no field was missing or of the wrong
// kind.
void RequireLogFields(const std::string& path, const std::vector<FieldInfo>& fields) {
  LogFieldMismatch mismatch = CompareWithLogFields(fields);
  if (!mismatch.empty()) throw NotALogTableError(path, std::move(mismatch));
}

}  // namespace ionlog
