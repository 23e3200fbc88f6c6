// What a person reads of the check of a table against its journal: fields named by their column
// titles in whole words, each finding in Russian, and the message with the count and the first.
#include "log/table/audit_finding_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/table/log_schema.h"

namespace ionlog {
namespace {

using What = AuditFinding::What;

TEST(LogFieldTitleTest, NamesAFieldByItsColumnTitleInWholeWords) {
  // The lookup ignores case, as "value" shows, joins a title that the grid hyphenates, and gives
  // back the field's own name when no column has it.
  const struct {
    const char* field;
    const char* title;
  } cases[] = {
      {"VALUE", "Результат измерения"},
      {"UNIT", "Размерность"},  // "Размер- ность" in the grid
      {"T", "Температура"},
      {"N", "№ п/п"},
      {"NOTE", "Пояснения (пользователя)"},
      {"value", "Результат измерения"},
      {"OTHER", "OTHER"},  // no column shows it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(LogFieldTitle(c.field), c.title);
  }
}

// Sets only the kind and the problem found. Each test then fills in the fields its sentence uses,
// and the meaning of found_number depends on `what`.
AuditFinding Finding(AuditFinding::Kind kind, What what) {
  AuditFinding finding;
  finding.kind = kind;
  finding.what = what;
  return finding;
}

// The kind chooses the title and `what` chooses the sentence. The cell text is a shorter form,
// with the journal's value and the table's on lines of their own where the finding has both.
TEST(AuditFindingTextTest, SaysEachFindingInRussianWithTheColumnTitles) {
  AuditFinding field = Finding(AuditFinding::Kind::kTable, What::kFieldDiffers);
  field.record = 5;
  field.field = "VALUE";
  field.table_text = "7.99";
  field.journal_text = "7.01";
  EXPECT_EQ(AuditFindingText(field),
            "запись 5, поле \"Результат измерения\": в таблице \"7.99\", по журналу \"7.01\"");
  EXPECT_EQ(AuditFindingTitle(field), "Изменено в обход программы");
  EXPECT_EQ(AuditFindingCellText(field),
            "Изменено в обход программы\nПо журналу: 7.01\nВ таблице: 7.99");

  // The copy keeps the record, the field and both texts, but table_text now stands for what the
  // edit found in the table, so the wording moves to the past. Here found_number is the journal
  // line of that edit.
  AuditFinding edit = field;
  edit.what = What::kChangedBeforeEdit;
  edit.found_number = 12;
  EXPECT_EQ(AuditFindingText(edit),
            "запись 5, поле \"Результат измерения\": изменено в обход программы до правки в "
            "строке 12 журнала: правка застала \"7.99\", по журналу было \"7.01\"");
  EXPECT_EQ(AuditFindingCellText(edit),
            "Изменено в обход программы до правки\nПо журналу: 7.01\nВ таблице было: 7.99");

  // With no journal entry there are no two values to set side by side, so the cell text is a
  // single sentence naming the record.
  AuditFinding foreign = Finding(AuditFinding::Kind::kTable, What::kNotJournaled);
  foreign.record = 7;
  EXPECT_EQ(AuditFindingCellText(foreign),
            "Изменено в обход программы: записи 7 нет в журнале (её записала другая программа)");

  // Here found_number is the number the journal entry carries and expected_number the one its
  // place calls for, while `line` says where it stands.
  AuditFinding line = Finding(AuditFinding::Kind::kJournal, What::kMisnumbered);
  line.line = 4;
  line.found_number = 5;
  line.expected_number = 4;
  EXPECT_EQ(AuditFindingText(line),
            "строка 4 журнала: запись № 5 там, где должна быть № 4 (записи журнала удалены, "
            "переставлены или вставлены)");
  EXPECT_EQ(AuditFindingTitle(line), "Нарушен журнал");

  // For the record count, found_number is what the table's header says and expected_number what
  // the file really holds.
  AuditFinding count = Finding(AuditFinding::Kind::kTable, What::kRecordCount);
  count.found_number = 2;
  count.expected_number = 3;
  EXPECT_EQ(AuditFindingText(count),
            "в заголовке таблицы записей: 2, в файле: 3 (число записей изменено другой "
            "программой)");
  // A journal cut short is titled as the trace of a crash, not as a change made outside the
  // program.
  EXPECT_EQ(AuditFindingTitle(Finding(AuditFinding::Kind::kCrash, What::kCutShort)), "След сбоя");
}

TEST(AuditFindingTextTest, TheMessageGivesTheCountAndTheFirst) {
  AuditFinding first = Finding(AuditFinding::Kind::kTable, What::kDeletedOutside);
  first.record = 3;
  // The second finding is left at its defaults, because it only adds to the count; the message
  // spells out the first one alone.
  const std::string message = AuditCheckMessage({first, AuditFinding{}});
  EXPECT_EQ(message,
            "Таблица расходится со своим журналом изменений. Расхождений: 2.\n\n"
            "Первое: запись 3 помечена удалённой, но её удаление не записано в журнал.\n\n"
            "Ячейки с расхождениями отмечены красным уголком, все расхождения перечислены в "
            "начале \"Истории изменений\" (меню File).");
  // No findings give an empty text, not a message with a count of 0.
  EXPECT_EQ(AuditCheckMessage({}), "");
}

}  // namespace
}  // namespace ionlog
