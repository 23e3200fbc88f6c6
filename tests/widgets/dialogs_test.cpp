#include "widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

namespace ionlog {
namespace {

// The question's box as the operator meets it: answered by a press of a button, or by Esc.
TEST(DialogsTest, YesNoQuestionInRussianWithTheProgramsTitle) {
  QApplication::setApplicationName(QStringLiteral("IonLog"));
  struct Case {
    const char* name;
    std::function<void(QMessageBox&)> answer;
    bool expected;
  };
  auto press = [](const char* caption) {
    return [caption](QMessageBox& box) {
      for (QAbstractButton* button : box.buttons()) {
        if (button->text() == QString::fromUtf8(caption)) button->click();
      }
    };
  };
  const std::vector<Case> cases = {
      {"Да", press("Да"), true},
      {"Нет", press("Нет"), false},
      {"Esc",
       [](QMessageBox& box) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&box, &escape);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList captions;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Answered from the box's own event loop, once it is shown.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* button : box->buttons()) captions << button->text();
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      c.answer(*box);
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.AskYesNo(nullptr, QStringLiteral("Включить?")), c.expected);
    captions.sort();
    EXPECT_EQ(captions, QStringList({"Да", "Нет"}));
    EXPECT_EQ(title, "IonLog");
    EXPECT_EQ(text, "Включить?");
    EXPECT_EQ(icon, QMessageBox::Question);
  }
}

}  // namespace
}  // namespace ionlog
