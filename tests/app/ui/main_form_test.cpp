/*
 * Checks the main window as an operator meets it: layout, captions, menus, the File commands, the
 * lock that a running worker puts on the controls, and quitting. A typical test queues an answer
 * in `dialogs_`, triggers a menu action by its object name, then compares the window title, the
 * grid's row count, the stored "DB" setting and the errors collected. The answer has to be queued
 * before the trigger, because the command asks for it while it runs. Worker locking is driven
 * directly through the acquisition object, with no worker started.
 */
#include "app/ui/main_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/ui/about_dialog.h"
#include "app/ui/main_form_fixture.h"
#include "app/ui/status_lamp.h"
#include "dbf/dbf_table.h"
#include "log/table/log_schema.h"
#include "log/ui/log_grid.h"
#include "support/qt_test_util.h"
#include "widgets/fitting_push_button.h"

namespace ionlog {
namespace {

using testing::Child;

using ::testing::ElementsAre;

// Value, temperature, mode and channel keep their defaults: the tests here count rows and look at
// the current record, not at the cells.
RecordValues Reading() {
  RecordValues values;
  values.ndev = 5;
  values.unit = "pH";
  values.ion = "H⁺";
  values.time = "10:00:00";
  values.date = "01.02.24";
  return values;
}

class MainFormTest : public MainFormFixture {
 protected:
  // Hides the fixture's overload of the same name. The window comes with in-memory settings and is
  // not shown, so a test that depends on visibility must call show() itself.
  std::unique_ptr<TMainForm> MakeForm(bool extended_view = false) {
    return MainFormFixture::MakeForm({.extended_view = extended_view});
  }
};

TEST_F(MainFormTest, ControlsAreLaidOutAsDesigned) {
  auto form = MakeForm();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));
  EXPECT_EQ(form->size(), QSize(1072, 575));
  struct Placed {
    const char* name;
    QRect rect;
  };
  // Rectangles are x, y, width, height inside Panel1: StartButton covers x from 8 to 77, and
  // StopButton begins at 85, which leaves a gap of 7 pixels.
  const Placed placed[] = {
      {"StartButton", {8, 14, 70, 25}},        {"StopButton", {85, 14, 70, 25}},
      {"PanelStatus", {168, 17, 20, 20}},      {"DevModeButton", {200, 14, 164, 25}},
      {"IntervalLabel", {376, 20, 57, 17}},    {"IntervalSpinEdit", {432, 14, 56, 25}},
      {"ClearGridButton", {536, 14, 70, 25}},  {"CopyGridButton", {612, 14, 70, 25}},
      {"SaveGridButton", {688, 14, 70, 25}},   {"PortLabel", {776, 20, 33, 17}},
      {"PortComboBox", {808, 14, 83, 25}},     {"BaudRateLabel", {904, 20, 57, 17}},
      {"BaudRateComboBox", {960, 14, 80, 25}},
  };
  QWidget* panel1 = Child(form.get(), "Panel1");
  EXPECT_EQ(panel1->height(), 56);
  for (const Placed& p : placed) {
    QWidget* widget = Child(panel1, p.name);
    EXPECT_EQ(widget->geometry(), p.rect) << p.name;
    // The lookup may find a widget nested deeper, whose geometry would be relative to another
    // parent; this check makes sure the coordinates above are Panel1's.
    EXPECT_EQ(widget->parentWidget(), panel1) << p.name;
  }
  EXPECT_EQ(Child<QPushButton>(form.get(), "StartButton")->text(), QStringLiteral("Пуск"));
  // isHidden() tells an explicitly hidden child from one whose window has not been shown yet;
  // isVisible() would be false for both here.
  EXPECT_TRUE(Child(form.get(), "BaudRateLabel")->isHidden());

  auto* baud = Child<QComboBox>(form.get(), "BaudRateComboBox");
  QStringList items;
  for (int i = 0; i < baud->count(); ++i) items << baud->itemText(i);
  // The order matters because the box is selected by index: 0 is 250000. The last two entries are
  // different strings, two spaces and an empty one.
  EXPECT_EQ(items, QStringList({"250000", "125000", "19200", "9600", "  ", ""}));
  EXPECT_EQ(baud->currentIndex(), 0);
  EXPECT_TRUE(baud->isHidden());
  EXPECT_FALSE(Child<QComboBox>(form.get(), "PortComboBox")->isEditable());

  auto* spin = Child<QSpinBox>(form.get(), "IntervalSpinEdit");
  EXPECT_EQ(spin->minimum(), 3);
  EXPECT_EQ(spin->maximum(), 3600);
  EXPECT_EQ(spin->value(), 3);
  EXPECT_EQ(spin->font().family(), "Arial");
  EXPECT_EQ(spin->font().pixelSize(), 15);
  // The timer runs in milliseconds and follows the spin box: 3 seconds give 3000. It is set up but
  // not running in a new window.
  EXPECT_EQ(Timer(*form)->interval(), 3000);
  EXPECT_FALSE(Timer(*form)->isActive());

  EXPECT_EQ(form->statusBar()->height(), 23);
  EXPECT_EQ(StatusPanel(*form, 1), "Status:");
  EXPECT_EQ(StatusPanel(*form, 2), "");
  EXPECT_EQ(StatusPanel(*form, 3), "");
  // At rest the lamp takes the palette's button colour, so it is compared with the palette and not
  // with a fixed colour.
  EXPECT_EQ(Lamp(*form)->color(), Lamp(*form)->palette().color(QPalette::Button));
}

// The Windows styles keep wider margins inside a button than Fusion: "Копировать" and
// "Режим/ Размерность/ Канал" fill their design widths and were cut at both ends there.
TEST_F(MainFormTest, ButtonCaptionsAreShownWholeInEveryStyle) {
  auto form = MakeForm();
  // The style belongs to the whole application and would carry over into later tests. Its name is
  // kept, not the pointer, because setStyle() deletes the style it replaces.
  const QString application_style = QApplication::style()->name();
  for (const QString& style_name : {QStringLiteral("Windows"), QStringLiteral("Fusion")}) {
    SCOPED_TRACE(style_name.toStdString());
    QApplication::setStyle(QStyleFactory::create(style_name));
    const auto buttons = form->findChildren<FittingPushButton*>();
    // Guards the loop below, which would pass without checking anything if no button were found.
    // The six are Start, Stop, DevMode, Clear, Copy and Save.
    ASSERT_EQ(buttons.size(), 6);
    for (const FittingPushButton* button : buttons) {
      SCOPED_TRACE(button->objectName().toStdString());
      const QFont caption_font = button->CaptionFont();
      // Measured with the font the caption is drawn in, which may be smaller than the button's
      // own, against the width the button reports for its caption under the current style.
      EXPECT_LE(QFontMetrics(caption_font).horizontalAdvance(button->text()),
                button->CaptionWidth());
      // Only a caption that does not fit is made smaller.
      if (QFontMetrics(button->font()).horizontalAdvance(button->text()) <=
          button->CaptionWidth()) {
        EXPECT_EQ(caption_font, button->font());
      }
    }
  }
  QApplication::setStyle(QStyleFactory::create(application_style));
}

TEST_F(MainFormTest, MenusCarryTheirCaptionsAndShortcuts) {
  auto form = MakeForm();
  QStringList top;
  for (QAction* action : form->menuBar()->actions()) {
    // A menu that exists but is hidden from the bar is left out, so the list holds just the titles
    // an operator sees.
    if (action->isVisible()) top << action->text();
  }
  EXPECT_EQ(top, QStringList({"&File", "&Ports...", "&Mode", "&?"}));
  EXPECT_EQ(Child<QAction>(form.get(), "MIOpen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(Child<QAction>(form.get(), "MIQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QStringList file;
  for (QAction* action : Child<QMenu>(form.get(), "MFile")->actions()) {
    file << (action->isSeparator() ? "-" : action->text());
  }
  EXPECT_EQ(file, QStringList({"&New", "-", "&Open", "&Save as ...", "История изменений...",
                               "&Close", "-", "&Quit"}));
  // The check mark in the menu is tested apart from the combo box, whose first item, 250000, is
  // the current one in a new window.
  EXPECT_TRUE(Child<QAction>(form.get(), "MIBaud9600")->isChecked());
  EXPECT_FALSE(Child<QAction>(form.get(), "MIBaud19200")->isChecked());
}

// "?" > "О программе..." tells the version, the licence and where this copy keeps its tables and
// INI.ini.
TEST_F(MainFormTest, AboutTellsTheVersionLicenceAndFolders) {
  auto form = MakeForm();
  // The dialog does not block: trigger() returns while it is open, so the test can find it among
  // the window's children and read it.
  Child<QAction>(form.get(), "MIAbout")->trigger();
  auto* dialog = form->findChild<AboutDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("О программе"));
  const QString text = dialog->text()->toPlainText();
  // The version macro must expand to a string literal, since the preprocessor joins it with its
  // neighbours into one string.
  EXPECT_TRUE(text.startsWith(QStringLiteral("ionlog " IONLOG_TEST_PROJECT_VERSION "\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("GPL-3.0-or-later")));
  EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
  EXPECT_TRUE(text.contains(QStringLiteral("Таблицы: ") +
                            QDir::toNativeSeparators(QString::fromStdString(Folder()))));
  // This window stores its settings in memory, yet the dialog still names the INI.ini of the
  // current directory, which is the test's temporary one.
  EXPECT_TRUE(text.contains(QStringLiteral("Настройки: ") +
                            QDir::toNativeSeparators(QDir::current().absoluteFilePath("INI.ini"))));
  dialog->close();
}

TEST_F(MainFormTest, NewCreatesTheTableUnderTheChosenNameAndOpensIt) {
  auto form = MakeForm();
  const QString path = QString::fromStdString(File("Journal"));  // typed without extension
  dialogs_.save_answers.push_back(SaveChoice{path, 1});
  Child<QAction>(form.get(), "MINew")->trigger();

  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  EXPECT_EQ(dialogs_.save_requests[0].title, "Save file as");
  EXPECT_EQ(dialogs_.save_requests[0].filter_index, 1);  // the second filter on first use
  EXPECT_TRUE(dialogs_.save_requests[0].directory.isEmpty());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
  // The file must exist under exactly the typed name: no extension is added to "Journal", even
  // with a filter chosen.
  EXPECT_TRUE(std::filesystem::is_regular_file(path.toStdString()));
  EXPECT_TRUE(form->log_table().IsOpen());
  EXPECT_EQ(form->windowTitle(),
            QStringLiteral("Чтение данных - ") + QDir::toNativeSeparators(path));
  EXPECT_EQ(settings_.StoredValue("DB"), path.toStdString());
}

TEST_F(MainFormTest, OpenAndCloseKeepTheStoredPath) {
  auto form = MakeForm();
  const std::string path = File("log.dbf");
  form->CreateLogTable(QString::fromStdString(path));
  form->AppendLogRecord(Reading());
  CloseLogTable(*form);
  // Creating the table has stored its path. Blanking it here makes the later comparison prove that
  // Open writes the setting itself.
  settings_.SetStoredValue("DB", "");

  dialogs_.open_answers.push_back(QString::fromStdString(path));
  Child<QAction>(form.get(), "MIOpen")->trigger();
  ASSERT_EQ(dialogs_.open_requests.size(), 1u);
  EXPECT_EQ(dialogs_.open_requests[0].title, "Open existing file");
  EXPECT_EQ(dialogs_.open_requests[0].directory.toStdString(), Folder());
  // The one row was read back from the file, since the table was closed after the record was
  // appended.
  EXPECT_EQ(GridRows(*form), 1);
  EXPECT_EQ(settings_.StoredValue("DB"), path);

  Child<QAction>(form.get(), "MIClose")->trigger();
  EXPECT_FALSE(form->log_table().IsOpen());
  EXPECT_EQ(GridRows(*form), 0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));  // names no closed table
  EXPECT_EQ(settings_.StoredValue("DB"), path);

  // The only queued answer was used by the first Open, so this request finds none and counts as
  // cancelled.
  Child<QAction>(form.get(), "MIOpen")->trigger();  // cancelled: nothing happens
  EXPECT_FALSE(form->log_table().IsOpen());
}

TEST_F(MainFormTest, AnErrorOfAHandlerIsShownAndTheWindowGoesOn) {
  auto form = MakeForm();
  const std::string good = File("good.dbf");
  form->CreateLogTable(QString::fromStdString(good));

  const std::string missing = File("missing.dbf");
  dialogs_.open_answers.push_back(QString::fromStdString(missing));
  Child<QAction>(form.get(), "MIOpen")->trigger();
  EXPECT_THAT(dialogs_.errors,
              ElementsAre(QString::fromStdString("Open: file not found: \"" + missing + "\".")));
  EXPECT_FALSE(form->log_table().IsOpen());
  // A failed Open closes the current table but leaves the setting alone, so "DB" still names the
  // last table that did open.
  EXPECT_EQ(settings_.StoredValue("DB"), good);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));  // the failed open closed it

  // The folder "no" does not exist, so creating the table fails. The error list is never cleared,
  // hence two entries after this one.
  dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(File("no/such.dbf")), 0});
  Child<QAction>(form.get(), "MINew")->trigger();
  EXPECT_EQ(dialogs_.errors.size(), 2);
  EXPECT_FALSE(form->log_table().IsOpen());
}

// A table another program holds (a second copy logging into it) is refused with the reason on a
// line of its own, and the window goes on without a table.
TEST_F(MainFormTest, ATableAnotherProgramHoldsIsRefusedWithTheReason) {
  const std::string path = File("held.dbf");
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  // Plays the other program from inside this process: its exclusive hold is enough to make the
  // window's own open fail.
  DbfTable other;
  other.Open(path, OpenMode::kExclusive);
  auto form = MakeForm();
  dialogs_.open_answers.push_back(QString::fromStdString(path));
  Child<QAction>(form.get(), "MIOpen")->trigger();
  EXPECT_THAT(dialogs_.errors,
              ElementsAre(QString::fromStdString("Unable to open file \"" + path +
                                                 "\"\nФайл занят другой программой")));
  EXPECT_FALSE(form->log_table().IsOpen());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));
  // Once the holder lets go, the same path must open in the same window, which shows that the
  // refusal left nothing behind that blocks a retry.
  other.Close();
  dialogs_.open_answers.push_back(QString::fromStdString(path));
  Child<QAction>(form.get(), "MIOpen")->trigger();
  EXPECT_TRUE(form->log_table().IsOpen());
}

// The caption names the open table, as its path was given, or no table at all: closing the
// table, and a New or an Open that fails after the old table was closed, leave "Сбор данных".
TEST_F(MainFormTest, CaptionNamesTheOpenTableOrNone) {
  struct Case {
    const char* label;
    // Takes the window as an argument because the loop builds a new one for each case, after these
    // lambdas were made.
    std::function<void(TMainForm&)> leave_no_table_open;
  };
  const QString log = QString::fromStdString(File("log.dbf"));
  const Case cases[] = {
      {"File > Close", [](TMainForm& form) { Child<QAction>(&form, "MIClose")->trigger(); }},
      {"a New that fails",
       [this](TMainForm& form) {
         dialogs_.save_answers.push_back(SaveChoice{QString::fromStdString(File("no/new.dbf")), 0});
         Child<QAction>(&form, "MINew")->trigger();
       }},
      {"an Open that fails",
       [this](TMainForm& form) {
         dialogs_.open_answers.push_back(QString::fromStdString(File("missing.dbf")));
         Child<QAction>(&form, "MIOpen")->trigger();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));
    // From the second case on, log.dbf is left over from the case before, so creating a table over
    // an existing one has to work here. The earlier window is already destroyed and no longer
    // holds the file.
    form->CreateLogTable(log);
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Чтение данных - ") + QDir::toNativeSeparators(log));

    c.leave_no_table_open(*form);
    EXPECT_FALSE(form->log_table().IsOpen());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Сбор данных"));

    // Reopening the same file checks that Open builds the caption in the same way as creation did,
    // and that the failure before it did not stick.
    dialogs_.open_answers.push_back(log);
    Child<QAction>(form.get(), "MIOpen")->trigger();
    EXPECT_TRUE(form->log_table().IsOpen());
#ifdef _WIN32
    // File() joins folder and name with '/', so this fails if the caption shows the path without
    // converting its separators.
    EXPECT_FALSE(form->windowTitle().contains('/')) << form->windowTitle().toStdString();
#endif
    EXPECT_EQ(form->windowTitle(),
              QStringLiteral("Чтение данных - ") + QDir::toNativeSeparators(log));
  }
}

TEST_F(MainFormTest, ExtendedViewIsAppliedAtTheFirstOpen) {
  auto form = MakeForm(/*extended_view=*/true);
  EXPECT_TRUE(Grid(*form)->isColumnHidden(8));
  EXPECT_EQ(StatusPanel(*form, 3), "");
  form->CreateLogTable({});
  // An empty name asks for a dated folder made from the fixture's fixed clock, day first: 5 March
  // 2009, 14:07:09 becomes "Data 05 03 2009 14 07 09".
  EXPECT_EQ(form->log_table().table().path(), Folder() + "/Data 05 03 2009 14 07 09/DATA 1.DBF");
  EXPECT_FALSE(Grid(*form)->isColumnHidden(8));
  EXPECT_FALSE(Grid(*form)->isColumnHidden(9));
  EXPECT_EQ(StatusPanel(*form, 3), QStringLiteral("Расширенный режим"));

  // The counterpart: opening a table without the extended view must leave column 8 hidden and the
  // third panel empty. Both windows share the fixture's settings and dialogs.
  auto normal = MakeForm(/*extended_view=*/false);
  normal->CreateLogTable(QString::fromStdString(File("n.dbf")));
  EXPECT_TRUE(Grid(*normal)->isColumnHidden(8));
  EXPECT_EQ(StatusPanel(*normal, 3), "");
}

TEST_F(MainFormTest, WindowLockNestsForTheGridButNotForTheControls) {
  auto form = MakeForm();
  form->CreateLogTable(QString::fromStdString(File("log.dbf")));
  form->AppendLogRecord(Reading());
  auto* start = Child<QPushButton>(form.get(), "StartButton");
  auto* file_menu = Child<QMenu>(form.get(), "MFile")->menuAction();
  auto* mode = Child<QAction>(form.get(), "MMode");

  // Two locks need two unlocks before the grid follows the table again, while the first unlock
  // already frees the buttons and menus.
  Acquisition(*form).DisableWindowControls();
  Acquisition(*form).DisableWindowControls();  // a second worker
  Acquisition(*form).OnBusy(true);             // an exchange under way
  EXPECT_EQ(Lamp(*form)->color(), QColor(255, 0, 0));
  EXPECT_FALSE(start->isEnabled());
  EXPECT_FALSE(file_menu->isEnabled());
  EXPECT_FALSE(Child<QAction>(form.get(), "MIOpen")->isEnabled());  // nor through Ctrl+O
  EXPECT_FALSE(mode->isEnabled());
  // Stop and the interval stay usable during a lock, so a running acquisition can still be ended
  // or its interval changed.
  EXPECT_TRUE(Child(form.get(), "StopButton")->isEnabled());
  EXPECT_TRUE(Child(form.get(), "IntervalSpinEdit")->isEnabled());

  // Both records go into the table at once, but the frozen grid keeps showing the single row it
  // had before the lock.
  form->AppendLogRecord(Reading());
  form->AppendLogRecord(Reading());
  EXPECT_EQ(GridRows(*form), 1);

  Acquisition(*form).EnableWindowControls();  // the first worker ends
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(file_menu->isEnabled());
  EXPECT_TRUE(mode->isEnabled());
  // OnBusy(false) was never sent; unlocking alone puts the lamp back to its resting colour.
  EXPECT_EQ(Lamp(*form)->color(), Lamp(*form)->palette().color(QPalette::Button));
  EXPECT_EQ(GridRows(*form), 1);

  Acquisition(*form).EnableWindowControls();  // the second one ends
  // The last unlock brings the grid up to date: one row from before the lock plus two appended
  // during it.
  EXPECT_EQ(GridRows(*form), 3);
  EXPECT_EQ(Grid(*form)->currentIndex().row(), 0);  // back at the first record
  EXPECT_EQ(form->log_table().RecNo(), 1);
}

TEST_F(MainFormTest, EnableWithoutATableOnlyUnlocks) {
  auto form = MakeForm();
  Acquisition(*form).DisableWindowControls();
  Acquisition(*form).EnableWindowControls();
  Acquisition(*form).EnableWindowControls();  // an extra unlock does not count below zero
  // One lock and two unlocks must end at 0, not -1, since a negative count would cancel out the
  // freeze of the next worker.
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  EXPECT_TRUE(Child(form.get(), "DevModeButton")->isEnabled());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(MainFormTest, WorkerStatusAndQuit) {
  auto form = MakeForm();
  // Without this the last check would prove nothing, because a window that was never shown is not
  // visible anyway.
  form->show();
  Acquisition(*form).ShowWorkerStatus("BaudRate Error");
  EXPECT_EQ(StatusPanel(*form, 2), "BaudRate Error");
  Child<QAction>(form.get(), "MIQuit")->trigger();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
}  // namespace ionlog
