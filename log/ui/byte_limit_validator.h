#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

namespace ionlog {

// Keeps the text of a cell's line editor within the bytes its table field holds, counted in
// UTF-8 as the file stores them. A change that would pass the limit is cut just before the
// cursor, where typed and pasted text ends, on a whole character (never half a surrogate pair):
// a keystroke that does not fit is refused, a long paste keeps what fits. Either way the
// operator is told in a tooltip under the editor; nothing modal interrupts the typing.
class ByteLimitValidator : public QValidator {
  Q_OBJECT

 public:
  // Installs itself on `editor`, which owns it.
  ByteLimitValidator(int limit_bytes, QLineEdit* editor);

  State validate(QString& input, int& pos) const override;

  // What the operator is told when a keystroke is refused or a paste is cut.
  static QString RefusedText(int limit_bytes);
  static QString CutText(int limit_bytes);

 private:
  void Tell(const QString& text) const;

  int limit_bytes_;
  QLineEdit* editor_;
  QString accepted_;  // the editor's text before the change being validated
};

}  // namespace ionlog
