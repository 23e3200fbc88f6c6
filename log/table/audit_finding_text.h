#pragma once

// What a person reads of the findings of a check of a table against its audit journal
// (VerifyAuditTrail): the window's message, the marks of the cells concerned and the first rows
// of "История изменений". Russian, the fields named by their column titles.

#include <string>
#include <vector>

#include "log/audit/audit_verify.h"

namespace ionlog {

// The finding in one sentence, starting in lower case: "запись 5, поле "Результат измерения": в
// таблице "7.99", по журналу "7.01"".
std::string AuditFindingText(const AuditFinding& finding);
// What it says happened, for the history's event column: "Изменено в обход программы" (the
// table), "Нарушен журнал" (the journal's lines), "След сбоя" (not tampering).
std::string AuditFindingTitle(const AuditFinding& finding);
// The part of the tooltip of a cell concerned: for a field, what the journal says and what the
// table holds ("Изменено в обход программы\nПо журналу: 7.01\nВ таблице: 7.99"); for the whole
// record, the title and the sentence.
std::string AuditFindingCellText(const AuditFinding& finding);
// The message shown when a check has findings: their count and the first of them.
std::string AuditCheckMessage(const std::vector<AuditFinding>& findings);

}  // namespace ionlog
