#include "log/ui/byte_limit_validator.h"

#include <QLineEdit>
#include <QStringView>
#include <QToolTip>

namespace ionlog {
namespace {

qsizetype Utf8Size(QStringView text) { return text.toUtf8().size(); }

// "255 байт", "2 байта", "1 байт".
QString Bytes(int count) {
  const int last = count % 10;
  const bool teen = count % 100 >= 11 && count % 100 <= 14;
  return QStringLiteral("%1 %2").arg(count).arg(
      !teen && last >= 2 && last <= 4 ? QStringLiteral("байта") : QStringLiteral("байт"));
}

// The longest start of `text` made of whole characters that takes at most `budget` bytes.
qsizetype FittingStart(QStringView text, qsizetype budget) {
  qsizetype kept = 0;
  qsizetype bytes = 0;
  while (kept < text.size()) {
    const bool pair =
        text[kept].isHighSurrogate() && kept + 1 < text.size() && text[kept + 1].isLowSurrogate();
    const qsizetype units = pair ? 2 : 1;
    const qsizetype size = Utf8Size(text.mid(kept, units));
    if (bytes + size > budget) break;
    bytes += size;
    kept += units;
  }
  return kept;
}

}  // namespace

ByteLimitValidator::ByteLimitValidator(int limit_bytes, QLineEdit* editor)
    : QValidator(editor), limit_bytes_(limit_bytes), editor_(editor), accepted_(editor->text()) {
  connect(editor, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
  editor->setValidator(this);
}

QValidator::State ByteLimitValidator::validate(QString& input, int& pos) const {
  if (Utf8Size(input) <= limit_bytes_) return Acceptable;
  QStringView before = QStringView(input).left(pos);
  QStringView after = QStringView(input).mid(pos);
  qsizetype budget = limit_bytes_ - Utf8Size(after);
  if (budget < 0) {  // the text after the cursor alone is too long: its start is kept
    before = input;
    after = {};
    budget = limit_bytes_;
  }
  const qsizetype kept = FittingStart(before, budget);
  const QString fitted = before.left(kept).toString() + after.toString();
  if (fitted == accepted_) {
    // Nothing of the change fits: the editor takes its text back itself, undo history and all.
    Tell(RefusedText(limit_bytes_));
    return Invalid;
  }
  input = fitted;
  pos = static_cast<int>(kept);
  Tell(CutText(limit_bytes_));
  return Acceptable;
}

QString ByteLimitValidator::RefusedText(int limit_bytes) {
  return QStringLiteral("Больше не помещается: поле вмещает %1 (русская буква — 2 байта)")
      .arg(Bytes(limit_bytes));
}

QString ByteLimitValidator::CutText(int limit_bytes) {
  return QStringLiteral("Вставлено не всё: поле вмещает %1 (русская буква — 2 байта)")
      .arg(Bytes(limit_bytes));
}

void ByteLimitValidator::Tell(const QString& text) const {
  QToolTip::showText(editor_->mapToGlobal(QPoint(0, editor_->height())), text, editor_);
}

}  // namespace ionlog
