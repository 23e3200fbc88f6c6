/*
 * Builds the modal-capable box that shows the text AboutText makes from the given facts, read once
 * at construction, above a single close button.
 */
#include "app/ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ionlog {

AboutDialog::AboutDialog(const AboutFacts& facts, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(QStringLiteral("О программе"));
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(QString::fromStdString(AboutText(facts)), this);
  text_->setObjectName(QStringLiteral("AboutText"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  const QFontMetrics metrics(text_->font());
  // Sized from the font, so about 84 average characters by 18 lines fit at any font size; longer
  // lines scroll, as wrapping is off.
  text_->setMinimumSize(metrics.averageCharWidth() * 84, metrics.lineSpacing() * 18);
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  // Close has the reject role, so the box emits rejected, never accepted, for it.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace ionlog
