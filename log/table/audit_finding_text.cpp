/*
 * Words the findings of an audit check in Russian at several lengths. AuditFindingText picks a
 * sentence by `what`, AuditFindingTitle a short heading by `kind`, and AuditFindingCellText joins
 * the two unless it can set the journal's and the table's texts side by side. AuditCheckMessage
 * quotes the first finding's sentence. The sentences start in lower case and carry no closing full
 * stop, because these callers put them after a colon and add their own punctuation.
 */
#include "log/table/audit_finding_text.h"

#include "log/table/log_schema.h"

namespace ionlog {
namespace {

using What = AuditFinding::What;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Record(const AuditFinding& finding) { return std::to_string(finding.record); }

std::string Line(const AuditFinding& finding) {
  return "строка " + std::to_string(finding.line) + " журнала";
}

// The field is named by its title from LogFieldTitle, not by its name in the table.
std::string Cell(const AuditFinding& finding) {
  return "запись " + Record(finding) + ", поле " + Quoted(LogFieldTitle(finding.field));
}

}  // namespace

// Which members of the finding are read depends on `what`, and found_number changes its meaning
// with it: an entry's number, a journal line or a count of records.
std::string AuditFindingText(const AuditFinding& finding) {
  switch (finding.what) {
    case What::kNotAnEntry:
      return Line(finding) + " не разобрана (" + finding.reason + ")";
    case What::kCutShort:
      return Line(finding) + " оборвана сбоем, не дописана";
    case What::kMisnumbered:
      // An entry numbered 7 where 5 was due reads "запись № 7 там, где должна быть № 5".
      return Line(finding) + ": запись № " + std::to_string(finding.found_number) +
             " там, где должна быть № " + std::to_string(finding.expected_number) +
             " (записи журнала удалены, переставлены или вставлены)";
    case What::kAltered:
      return Line(finding) + ": запись № " + std::to_string(finding.found_number) +
             " изменена (её хеш не сходится с её текстом и записью перед ней)";
    case What::kFieldDiffers:
      return Cell(finding) + ": в таблице " + Quoted(finding.table_text) + ", по журналу " +
             Quoted(finding.journal_text);
    case What::kChangedBeforeEdit:
      // Here found_number is the journal line of the edit, and table_text is what the edit came
      // upon, which need not be what the table holds now.
      return Cell(finding) + ": изменено в обход программы до правки в строке " +
             std::to_string(finding.found_number) + " журнала: правка застала " +
             Quoted(finding.table_text) + ", по журналу было " + Quoted(finding.journal_text);
    case What::kBytesDiffer:
      return "запись " + Record(finding) +
             ": её байты отличаются от записанных в журнал (тексты те же)";
    case What::kDeletedOutside:
      return "запись " + Record(finding) +
             " помечена удалённой, но её удаление не записано в журнал";
    case What::kRestored:
      return "запись " + Record(finding) +
             " восстановлена другой программой: по журналу она удалена";
    case What::kNotJournaled:
      return "записи " + Record(finding) + " нет в журнале (её записала другая программа)";
    // The record is in the table and its journal line is missing; kLostInCrash is the reverse.
    // Both sentences say that this is not tampering, unlike kNotJournaled and kMissing, which
    // describe the same two states without a crash.
    case What::kAppendedBeforeCrash:
      return "запись " + Record(finding) +
             " добавлена перед сбоем или отключением питания, её строка не дошла до журнала "
             "(не подделка)";
    case What::kMissing:
      return "запись " + Record(finding) +
             " есть в журнале, но её нет в таблице (таблица укорочена)";
    case What::kLostInCrash:
      return "запись " + Record(finding) +
             " попала в журнал перед сбоем, отключением питания или переполнением диска, но не "
             "в таблицу (не подделка)";
    case What::kRecordCount:
      // found_number is the count in the header and expected_number the count in the file;
      // swapping them would still compile and read well.
      return "в заголовке таблицы записей: " + std::to_string(finding.found_number) +
             ", в файле: " + std::to_string(finding.expected_number) +
             " (число записей изменено другой программой)";
  }
  // Reached for a `what` without a case above, which then shows the finding's own message.
  return finding.message;
}

std::string AuditFindingTitle(const AuditFinding& finding) {
  switch (finding.kind) {
    case AuditFinding::Kind::kJournal:
      return "Нарушен журнал";
    case AuditFinding::Kind::kTable:
      return "Изменено в обход программы";
    case AuditFinding::Kind::kCrash:
      return "След сбоя";
  }
  // A kind without a case has an empty title.
  return {};
}

std::string AuditFindingCellText(const AuditFinding& finding) {
  switch (finding.what) {
    case What::kFieldDiffers:
      // The journal's text comes first, the reverse of the order in AuditFindingText, and each
      // stands unquoted on its own line.
      return "Изменено в обход программы\nПо журналу: " + finding.journal_text +
             "\nВ таблице: " + finding.table_text;
    case What::kChangedBeforeEdit:
      return "Изменено в обход программы до правки\nПо журналу: " + finding.journal_text +
             "\nВ таблице было: " + finding.table_text;
    // Gives, for instance, "След сбоя: запись 12 попала в журнал перед сбоем...".
    default:
      return AuditFindingTitle(finding) + ": " + AuditFindingText(finding);
  }
}

std::string AuditCheckMessage(const std::vector<AuditFinding>& findings) {
  // An empty text stands for no findings; it also keeps front() from being called on an empty
  // vector.
  if (findings.empty()) return {};
  // The finding quoted is the first in the order given; nothing is sorted here.
  return "Таблица расходится со своим журналом изменений. Расхождений: " +
         std::to_string(findings.size()) + ".\n\nПервое: " + AuditFindingText(findings.front()) +
         ".\n\nЯчейки с расхождениями отмечены красным уголком, все расхождения перечислены в "
         "начале \"Истории изменений\" (меню File).";
}

}  // namespace ionlog
