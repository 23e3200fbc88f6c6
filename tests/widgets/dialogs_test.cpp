#include "widgets/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

#include "widgets/qt_translations.h"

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

// Qt's own texts come in Russian, and Open and Save are the same dialog: Qt's own, never the
// platform's, whose save dialog would add the filter's extension to a name typed without one.
TEST(DialogsTest, OpenAndSaveAreQtsOwnDialogSpeakingRussian) {
  EXPECT_EQ(InstallQtTranslations(*qApp, {QStringLiteral("/nonexistent")}), QString());
  // The Windows build puts Qt's Russian texts in "translations" beside the programs, one folder
  // up from the tests; Linux has them in Qt's own folder.
  const QString folder = InstallQtTranslations(
      *qApp, {QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("../translations")),
              QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
  ASSERT_FALSE(folder.isEmpty()) << "qtbase_ru.qm was not found";

  struct Seen {
    QString title, file_name_label, cancel;
    bool qts_own = false;
  };
  // Looked at and cancelled once the dialog is up: a file dialog may run events while it is
  // being made (Windows lists its drives), before its own loop runs, so the timer waits for it.
  QTimer poll;
  poll.setInterval(10);
  auto look_and_cancel = [&poll](Seen& seen) {
    QObject::disconnect(&poll, nullptr, nullptr, nullptr);
    QObject::connect(&poll, &QTimer::timeout, [&poll, &seen] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      poll.stop();
      seen.title = dialog->windowTitle();
      seen.file_name_label = dialog->labelText(QFileDialog::FileName);
      seen.cancel = dialog->labelText(QFileDialog::Reject);
      seen.qts_own = dialog->testOption(QFileDialog::DontUseNativeDialog);
      dialog->reject();
    });
    poll.start();
  };
  QtDialogs dialogs;
  const QStringList filters = {QStringLiteral("DBF files (*.dbf)")};
  Seen open, save;
  look_and_cancel(open);
  EXPECT_EQ(dialogs.GetOpenFileName(nullptr, {QStringLiteral("Open existing file"), filters, 0,
                                              QString(), QStringLiteral("dbf")}),
            std::nullopt);
  look_and_cancel(save);
  EXPECT_EQ(dialogs.GetSaveFileName(
                nullptr, {QStringLiteral("Save file as"), filters, 0, QString(), QString()}),
            std::nullopt);
  EXPECT_EQ(open.title, "Open existing file");
  EXPECT_EQ(save.title, "Save file as");
  for (const Seen* seen : {&open, &save}) {
    SCOPED_TRACE(seen->title.toStdString());
    EXPECT_TRUE(seen->qts_own);
    EXPECT_EQ(seen->file_name_label, "&Имя файла:");
    EXPECT_EQ(seen->cancel, "Отмена");
  }
}

}  // namespace
}  // namespace ionlog
