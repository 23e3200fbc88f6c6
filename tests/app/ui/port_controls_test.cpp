// PortControls on bare widgets, without a main window.

#include "app/ui/port_controls.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <string>
#include <vector>

namespace ionlog {
namespace {

// Checks that the port menu, the port list and the two baud rate widgets stay in step when driven
// through PortControls. The lambdas given to it stand in for the system: one returns
// system_ports_, which a test sets before Refresh, the other records in connected_ the entries
// handed over for connecting. Marks are read back as the texts of the checked entries.
class PortControlsTest : public ::testing::Test {
 protected:
  PortControlsTest() {
    ports_menu_.addAction(QStringLiteral("&Refresh"));
    ports_menu_.addSeparator();
    for (const char* rate : {"250000", "9600"}) {
      QAction* entry = baud_menu_.addAction(QString::fromLatin1(rate));
      entry->setCheckable(true);
      entry->setActionGroup(&baud_group_);
    }
    // The blank third item has no menu entry, which the last step of the menu and list test relies
    // on.
    baud_combo_.addItems({QStringLiteral("250000"), QStringLiteral("9600"), QStringLiteral("  ")});
  }

  static QStringList Marked(const QList<QAction*>& entries) {
    QStringList marked;
    for (const QAction* entry : entries) {
      if (entry->isChecked()) marked << entry->text();
    }
    return marked;
  }

  QMenu ports_menu_;
  QComboBox port_combo_;
  QMenu baud_menu_;
  // Declared after the menu that is its parent, so it is destroyed first and the menu does not
  // delete a member.
  QActionGroup baud_group_{&baud_menu_};
  QComboBox baud_combo_;
  std::vector<std::string> system_ports_;
  std::vector<QAction*> connected_;
  // Comes last because it takes pointers to the widgets above and its callbacks use the two
  // vectors.
  PortControls controls_{{&ports_menu_, &port_combo_, &baud_menu_, &baud_combo_},
                         [this] { return system_ports_; },
                         [this](QAction* entry) { connected_.push_back(entry); }};
};

TEST_F(PortControlsTest, RefreshListsThePortsInOrderAndSelectsTheFirst) {
  struct Case {
    std::vector<std::string> ports;
    QStringList items;
    QString selected;
  };
  // COM2 must precede COM10, which plain text order would reverse. The empty case follows filled
  // ones, so it also shows that old entries are removed.
  const Case cases[] = {
      {{"COM10", "COM2", "ttyUSB0"}, {"COM2", "COM10", "ttyUSB0"}, "COM2"},
      {{"ttyS1", "ttyS0"}, {"ttyS0", "ttyS1"}, "ttyS0"},
      {{}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.join(' ').toStdString());
    system_ports_ = c.ports;
    // The callback only appends, so entries of the previous case would be counted again.
    connected_.clear();
    controls_.Refresh();
    QStringList items;
    for (int i = 0; i < port_combo_.count(); ++i) items << port_combo_.itemText(i);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(port_combo_.currentText(), c.selected);
    // The 2 is "&Refresh" and the separator, which survive each rebuild: three ports give 5
    // actions, none gives 2.
    EXPECT_EQ(ports_menu_.actions().size(), 2 + c.items.size());
    EXPECT_EQ(connected_.size(), static_cast<std::size_t>(c.items.size()));
    EXPECT_EQ(Marked(controls_.port_group()->actions()),
              c.selected.isEmpty() ? QStringList() : QStringList{c.selected});
  }
}

TEST_F(PortControlsTest, MenuEntriesAndListsFollowEachOther) {
  system_ports_ = {"COM1", "COM2"};
  controls_.Refresh();
  controls_.SelectPortOfEntry(controls_.port_group()->actions().at(1));
  EXPECT_EQ(port_combo_.currentText(), "COM2");
  EXPECT_EQ(Marked(controls_.port_group()->actions()), QStringList{"COM2"});

  controls_.SelectRateOfEntry(baud_menu_.actions().at(1));
  EXPECT_EQ(baud_combo_.currentText(), "9600");
  // Changes the list alone; the mark is expected on 250000 only after MarkSelectedRate.
  baud_combo_.setCurrentIndex(0);
  controls_.MarkSelectedRate();
  EXPECT_EQ(Marked(baud_menu_.actions()), QStringList{"250000"});
  baud_combo_.setCurrentIndex(2);  // no entry of that text: the mark stays
  controls_.MarkSelectedRate();
  EXPECT_EQ(Marked(baud_menu_.actions()), QStringList{"250000"});
}

}  // namespace
}  // namespace ionlog
