#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/settings_store.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "support/qt_test_util.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ionlog {
namespace {

using testing::Child;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test runs in a fresh working directory, where the window keeps "INI.ini".
class PortListUiTest : public MainFormFixture {
 protected:
  PortListUiTest() { system_ports_ = {}; }

  // A window shown for the first time, which restores the settings and builds the port list.
  std::unique_ptr<TMainForm> ShowForm() {
    return MakeForm({.memory_settings = false, .shown = true});
  }

  static void WriteSettings(const std::string& text) {
    std::ofstream(kSettingsFileName.data(), std::ios::binary) << text;
  }

  static QComboBox* PortCombo(const TMainForm& form) {
    return Child<QComboBox>(&form, "PortComboBox");
  }
  static QComboBox* BaudCombo(const TMainForm& form) {
    return Child<QComboBox>(&form, "BaudRateComboBox");
  }
  static QMenu* Menu(const TMainForm& form, const char* name) { return Child<QMenu>(&form, name); }

  // The captions of a menu's entries, "-" for a separator.
  static QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* entry : menu->actions()) {
      captions << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
    }
    return captions;
  }
  static QStringList Marked(const QMenu* menu) {
    QStringList marked;
    for (const QAction* entry : menu->actions()) {
      if (entry->isChecked()) marked << entry->text();
    }
    return marked;
  }
  static QStringList Items(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  static QAction* PortEntry(const TMainForm& form, const QString& caption) {
    for (QAction* entry : Menu(form, "MPorts")->actions()) {
      if (entry->text() == caption) return entry;
    }
    ADD_FAILURE() << caption.toStdString();
    return nullptr;
  }

  // Opens the drop-down list and, when `pick` is set, picks that row with the keyboard as an
  // operator would; then lets the close-up notification arrive.
  static void OpenAndCloseList(QComboBox* combo, std::optional<int> pick) {
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    if (pick) {
      combo->view()->setCurrentIndex(combo->model()->index(*pick, 0));
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(combo->view(), &enter);
    } else {
      combo->hidePopup();
    }
    EXPECT_FALSE(combo->view()->isVisible());
    QApplication::processEvents();
  }
};

TEST_F(PortListUiTest, StartUpBuildsTheListAndSelectsThePort) {
  struct Case {
    const char* label;
    std::vector<std::string> ports;
    std::string settings;  // the INI.ini present at start, "" for none
    QStringList items;
    QString selected;
  };
  const Case cases[] = {
      {"default COM1, mixed lengths, too long and too short left out",
       {"COM10", "COM2", "COM1", "COM100", "ttyUSB0", "C1", "COM3"},
       "",
       {"COM1", "COM2", "COM3", "COM10", "ttyUSB0"},
       "COM1"},
      {"stored port found ignoring letter case",
       {"COM1", "COM3"},
       "[Main]\r\nComPort=com3\r\n",
       {"COM1", "COM3"},
       "COM3"},
      {"stored port not listed: the first port",
       {"ttyUSB0", "ttyS0"},
       "[Main]\r\nComPort=COM1\r\n",
       {"ttyS0", "ttyUSB0"},
       "ttyS0"},
      {"no ports", {}, "[Main]\r\nComPort=COM1\r\n", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    system_ports_ = c.ports;
    fs::remove(kSettingsFileName.data());
    if (!c.settings.empty()) WriteSettings(c.settings);
    auto form = ShowForm();

    EXPECT_EQ(Items(PortCombo(*form)), c.items);
    EXPECT_EQ(PortCombo(*form)->currentText(), c.selected);
    QStringList menu = {"&Refresh", "-"};
    menu << c.items;
    EXPECT_EQ(Captions(Menu(*form, "MPorts")), menu);
    EXPECT_EQ(Marked(Menu(*form, "MPorts")),
              c.selected.isEmpty() ? QStringList() : QStringList{c.selected});
    EXPECT_THAT(dialogs_.errors, IsEmpty());
  }
}

// The demo starts on its simulated meter whatever port INI.ini names (the program started from
// the same folder stored it), and closing leaves that port stored for the program.
TEST_F(PortListUiTest, DemoStartsOnItsSimulatedMeterAndKeepsTheStoredPort) {
  system_ports_ = {"SIM", "COM1", "COM3"};
  WriteSettings("[Main]\r\nComPort=COM3\r\n");
  auto form = MakeForm({.memory_settings = false, .shown = true, .start_port = "SIM"});
  EXPECT_EQ(Items(PortCombo(*form)), (QStringList{"SIM", "COM1", "COM3"}));
  EXPECT_EQ(PortCombo(*form)->currentText(), "SIM");
  EXPECT_EQ(Marked(Menu(*form, "MPorts")), QStringList{"SIM"});
  ASSERT_TRUE(form->close());
  EXPECT_EQ(IniFile::Load(std::string(kSettingsFileName)).Get("Main", "ComPort"), "COM3");

  // A real port the operator picks in the demo is stored as the program stores it.
  form = MakeForm({.memory_settings = false, .shown = true, .start_port = "SIM"});
  PortEntry(*form, "COM1")->trigger();
  ASSERT_TRUE(form->close());
  EXPECT_EQ(IniFile::Load(std::string(kSettingsFileName)).Get("Main", "ComPort"), "COM1");
  EXPECT_THAT(dialogs_.errors, IsEmpty());
}

TEST_F(PortListUiTest, StoredBaudRateGivesWayToTheLineRate) {
  system_ports_ = {"COM1"};
  WriteSettings("[Main]\r\nBaudRate=19200\r\n");
  auto form = ShowForm();
  EXPECT_EQ(BaudCombo(*form)->currentText(), "9600");
  EXPECT_EQ(Marked(Menu(*form, "MBaudRate")), QStringList{"9600"});
}

TEST_F(PortListUiTest, MenuAndListFollowEachOther) {
  system_ports_ = {"COM1", "COM2", "COM3"};
  auto form = ShowForm();
  QComboBox* combo = PortCombo(*form);
  QMenu* ports = Menu(*form, "MPorts");

  PortEntry(*form, "COM3")->trigger();
  EXPECT_EQ(combo->currentText(), "COM3");
  EXPECT_EQ(Marked(ports), QStringList{"COM3"});

  OpenAndCloseList(combo, std::nullopt);
  EXPECT_EQ(combo->currentText(), "COM3");
  EXPECT_EQ(Marked(ports), QStringList{"COM3"});

  OpenAndCloseList(combo, 1);
  EXPECT_EQ(combo->currentText(), "COM2");
  EXPECT_EQ(Marked(ports), QStringList{"COM2"});

  // A pick with the arrow keys, the list closed, moves the mark as well.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(combo, &down);
  EXPECT_EQ(combo->currentText(), "COM3");
  EXPECT_EQ(Marked(ports), QStringList{"COM3"});
}

TEST_F(PortListUiTest, RefreshRebuildsOnceAndSelectsTheFirstPort) {
  system_ports_ = {"COM1", "COM2"};
  auto form = ShowForm();
  PortEntry(*form, "COM2")->trigger();

  system_ports_ = {"COM4", "COM3", "ttyUSB0"};
  QAction* refresh = Menu(*form, "MPorts")->actions().at(0);
  refresh->trigger();
  refresh->trigger();

  EXPECT_EQ(Captions(Menu(*form, "MPorts")),
            QStringList({"&Refresh", "-", "COM3", "COM4", "ttyUSB0"}));
  EXPECT_EQ(Items(PortCombo(*form)), QStringList({"COM3", "COM4", "ttyUSB0"}));
  EXPECT_EQ(PortCombo(*form)->currentText(), "COM3");
  EXPECT_EQ(Marked(Menu(*form, "MPorts")), QStringList{"COM3"});
  EXPECT_FALSE(refresh->isChecked());

  // The entries made by the refresh still drive the list.
  PortEntry(*form, "ttyUSB0")->trigger();
  EXPECT_EQ(PortCombo(*form)->currentText(), "ttyUSB0");
  EXPECT_EQ(Marked(Menu(*form, "MPorts")), QStringList{"ttyUSB0"});

  system_ports_ = {};
  refresh->trigger();
  EXPECT_EQ(PortCombo(*form)->count(), 0);
  EXPECT_EQ(PortCombo(*form)->currentText(), "");
  EXPECT_EQ(Captions(Menu(*form, "MPorts")), QStringList({"&Refresh", "-"}));
}

TEST_F(PortListUiTest, BaudMenuAndListFollowEachOther) {
  auto form = ShowForm();
  QComboBox* combo = BaudCombo(*form);
  QMenu* rates = Menu(*form, "MBaudRate");

  Child<QAction>(form.get(), "MIBaud19200")->trigger();
  EXPECT_EQ(combo->currentText(), "19200");
  EXPECT_EQ(Marked(rates), QStringList{"19200"});

  combo->show();  // hidden in use; shown here so that its list can open
  OpenAndCloseList(combo, 0);
  EXPECT_EQ(combo->currentText(), "250000");
  EXPECT_EQ(Marked(rates), QStringList{"250000"});

  // An item with no menu entry leaves the mark where it was.
  OpenAndCloseList(combo, 4);
  EXPECT_EQ(combo->currentText(), "  ");
  EXPECT_EQ(Marked(rates), QStringList{"250000"});
}

}  // namespace
}  // namespace ionlog
