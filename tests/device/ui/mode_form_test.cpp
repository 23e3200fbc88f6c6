/*
 * Exercises the dialog that picks mode, unit and channel, from its fixed layout to the parameter
 * bytes its selections yield. Configuration fields are encoded as a reply body, decoded into
 * dialog content and handed to FillModeDialog, after which the tests read the lists and the
 * parameters back. The last tests show the form to check its close-up signals, its placement over
 * an owner and its modal run, so they need a QApplication with a screen.
 */
#include "device/ui/mode_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/protocol/configuration_body.h"
#include "device/protocol/frame.h"
#include "device/protocol/mode_dialog_content.h"
#include "widgets/close_up_combo_box.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace ionlog {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using testing::Configuration;

// The dialog's contents for a configuration reply body with these fields.
ModeDialogContent Content(const Configuration& c) {
  // Going through an encoded body makes these tests cover the decoding of the reply as well as the
  // form.
  const std::vector<std::uint8_t> body = testing::ConfigurationBody(c);
  auto content = MakeModeDialogContent(body);
  EXPECT_TRUE(content.has_value());
  // ASSERT can't be used in a function that returns a value, so a failed decode is recorded above
  // and the test goes on with empty content.
  return content.value_or(ModeDialogContent{});
}

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

std::vector<int> ItemCodes(const QComboBox* list) {
  std::vector<int> codes;
  // The unit code travels as the item's user data; an item without any would show up here as 0.
  for (int i = 0; i < list->count(); ++i) codes.push_back(list->itemData(i).toInt());
  return codes;
}

TEST(ModeFormTest, DesignLayoutAndInitialContents) {
  TModeForm form;
  EXPECT_EQ(form.objectName(), "ModeForm");
  EXPECT_EQ(form.windowTitle(), "Режим/ Размерность/ Канал");
  EXPECT_EQ(form.size(), QSize(299, 184));

  const struct {
    const char* name;
    QRect geometry;
    QString text;
  } labels[] = {
      {"works_number_Label", {16, 16, 232, 17}, "Заводской номер прибора"},
      {"ModeLabel", {16, 56, 49, 17}, "Режим"},
      {"UnitLabel", {16, 96, 88, 17}, "Размерность"},
      {"ChanLabel", {16, 142, 48, 17}, "Канал"},
  };
  for (const auto& l : labels) {
    const auto* label = form.findChild<QLabel*>(l.name);
    ASSERT_NE(label, nullptr) << l.name;
    EXPECT_EQ(label->geometry(), l.geometry) << l.name;
    EXPECT_EQ(label->text(), l.text) << l.name;
    EXPECT_EQ(label->font().pixelSize(), 13) << l.name;
  }
  EXPECT_EQ(form.works_number_Label(), form.findChild<QLabel*>("works_number_Label"));

  // The state before any fill: the mode list has one blank entry, selected, the unit list has none
  // and so index -1, and the channel list is already complete.
  const struct {
    const char* name;
    CloseUpComboBox* list;
    QRect geometry;
    QStringList items;
    int selected;
  } lists[] = {
      {"ModeComboBox", form.ModeComboBox(), {104, 48, 176, 28}, {""}, 0},
      {"UnitComboBox", form.UnitComboBox(), {104, 88, 176, 28}, {}, -1},
      {"ChanComboBox", form.ChanComboBox(), {104, 136, 83, 25}, {"1", "2", "3", "4", "5"}, 0},
  };
  for (const auto& l : lists) {
    // Comparing pointers ties each object name to the widget its accessor returns.
    ASSERT_EQ(form.findChild<CloseUpComboBox*>(l.name), l.list) << l.name;
    EXPECT_EQ(l.list->geometry(), l.geometry) << l.name;
    EXPECT_EQ(Items(l.list), l.items) << l.name;
    EXPECT_EQ(l.list->currentIndex(), l.selected) << l.name;
    EXPECT_FALSE(l.list->isEditable()) << l.name;
    EXPECT_EQ(l.list->font().pixelSize(), 15) << l.name;
    // The first family is the preferred one; DejaVu Sans just has to be somewhere among the
    // fallbacks.
    EXPECT_EQ(l.list->font().families().value(0), "Arial Unicode MS") << l.name;
    EXPECT_TRUE(l.list->font().families().contains("DejaVu Sans")) << l.name;
    EXPECT_EQ(l.list->palette().color(QPalette::Text), QColor(Qt::black)) << l.name;
    EXPECT_EQ(l.list->palette().color(QPalette::ButtonText), QColor(Qt::black)) << l.name;
  }

  const auto* stop = form.findChild<QPushButton*>("StopButton");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->geometry(), QRect(197, 136, 75, 25));
  EXPECT_EQ(stop->text(), "Установить");
  // The form has not been shown, so isVisible() would be false for each child. isHidden() tells
  // that this button was hidden explicitly.
  EXPECT_TRUE(stop->isHidden());

  // The tab order: the widgets that take focus by Tab, as the focus chain visits them.
  QStringList tab_order;
  // The focus chain is a ring, so the walk ends when it comes back to the form.
  for (QWidget* w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain()) {
    // The parent check leaves out widgets nested inside the lists. A hidden button still counts,
    // which is why StopButton appears in the result.
    if (w->parentWidget() == &form && (w->focusPolicy() & Qt::TabFocus)) {
      tab_order << w->objectName();
    }
  }
  EXPECT_EQ(tab_order, QStringList({"ModeComboBox", "UnitComboBox", "ChanComboBox", "StopButton"}));
}

TEST(ModeFormTest, FillWithTheExampleReply) {
  TModeForm form;
  form.FillModeDialog(Content({}));

  EXPECT_EQ(Items(form.ModeComboBox()),
            QStringList({" N   1      H⁺", " N   2      Eh", " N  14     Ca²⁺"}));
  EXPECT_EQ(form.ModeComboBox()->currentIndex(), 2);
  EXPECT_EQ(form.ChanComboBox()->currentText(), "3");
  EXPECT_EQ(Items(form.UnitComboBox()),
            QStringList({"pX", "мг/кг", "мг/дм³", "моль/дм³", "мг/%", "мВ"}));
  EXPECT_THAT(ItemCodes(form.UnitComboBox()), ElementsAre(9, 10, 11, 12, 13, 14));
  EXPECT_EQ(form.UnitComboBox()->currentText(), "мг/кг");
  EXPECT_EQ(form.works_number_Label()->text(), "Заводской номер прибора  - 417");

  // The three parameters count differently: the mode is sent as its zero-based position in the
  // list (2, not mode number 14), the unit as its code and the channel as its number from 1.
  EXPECT_EQ(form.ModeParameter(), 2);
  EXPECT_EQ(form.UnitParameter(), 10);
  EXPECT_EQ(form.ChanParameter(), 3);
}

TEST(ModeFormTest, ParametersOfTheSelectCommands) {
  // The unit list follows the unit code, not the mode: unit 3 yields 3 although the selected mode
  // is still the Ca²⁺ entry. Unit 2 brings a list that also holds pH, so picking that changes the
  // parameter to 1. Unit 0 has no list, and the missing selection is sent as 255.
  const struct {
    const char* name;
    Configuration configuration;
    QString pick_unit;     // picked in the unit list after the fill; empty: none
    QString pick_channel;  // likewise in the channel list
    std::uint8_t mode;
    std::uint8_t unit;
    std::uint8_t channel;
  } cases[] = {
      {"unit 3", {.unit = 3}, "", "", 2, 3, 3},
      {"unit 2, pick pH", {.unit = 2}, "pH", "", 2, 1, 3},
      {"unit 0", {.unit = 0}, "", "", 2, 255, 3},
      {"fifth channel", {}, "", "5", 2, 10, 5},
      {"first mode, first channel", {.channel = 1, .position = 0}, "", "", 0, 10, 1},
  };
  for (const auto& c : cases) {
    TModeForm form;
    form.FillModeDialog(Content(c.configuration));
    if (!c.pick_unit.isEmpty()) {
      // findText() gives -1 for an absent text, which would clear the selection and show up as 255
      // below.
      form.UnitComboBox()->setCurrentIndex(form.UnitComboBox()->findText(c.pick_unit));
    }
    if (!c.pick_channel.isEmpty()) {
      form.ChanComboBox()->setCurrentIndex(form.ChanComboBox()->findText(c.pick_channel));
    }
    EXPECT_EQ(form.ModeParameter(), c.mode) << c.name;
    EXPECT_EQ(form.UnitParameter(), c.unit) << c.name;
    EXPECT_EQ(form.ChanParameter(), c.channel) << c.name;
    EXPECT_EQ(form.Parameter(kCommandSelectMode), c.mode) << c.name;
    EXPECT_EQ(form.Parameter(kCommandSelectUnit), c.unit) << c.name;
    EXPECT_EQ(form.Parameter(kCommandSelectChannel), c.channel) << c.name;
    // A command that selects nothing gets parameter 0, whatever the lists hold.
    EXPECT_EQ(form.Parameter(kCommandReadConfiguration), 0) << c.name;
  }
}

TEST(ModeFormTest, UnitWithoutGroupLeavesTheListEmpty) {
  TModeForm form;
  // The first fill puts six units in the list, so the empty list below shows that the second one
  // removed them.
  form.FillModeDialog(Content({}));
  form.FillModeDialog(Content({.unit = 0}));
  EXPECT_EQ(form.UnitComboBox()->count(), 0);
  EXPECT_EQ(form.UnitComboBox()->currentIndex(), -1);
  EXPECT_EQ(form.UnitComboBox()->currentText(), "");
}

TEST(ModeFormTest, RefillReplacesTheEntries) {
  TModeForm form;
  form.FillModeDialog(Content({}));
  // The modes are given in descending order to show that the list keeps the order of the reply;
  // position 1 is then mode 43.
  form.FillModeDialog(
      Content({.factory_number = 9, .channel = 1, .unit = 15, .position = 1, .modes = {44, 43}}));

  EXPECT_EQ(Items(form.ModeComboBox()),
            QStringList({" N  44     Кислотность", " N  43     Температура"}));
  EXPECT_EQ(form.ModeComboBox()->currentIndex(), 1);
  EXPECT_EQ(form.ChanComboBox()->currentText(), "1");
  // Still five entries after two fills: the channels are not appended again.
  EXPECT_EQ(Items(form.ChanComboBox()), QStringList({"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Items(form.UnitComboBox()), QStringList({"°C"}));
  EXPECT_EQ(form.UnitParameter(), 15);
  EXPECT_EQ(form.works_number_Label()->text(), "Заводской номер прибора  - 9");
}

TEST(ModeFormTest, SelectionByTextTakesTheFirstMatchOrNone) {
  TModeForm form;
  // The reply points at position 2, but the content carries the selection as text and all three
  // entries read the same, so the match lands on position 0.
  ModeDialogContent content = Content({.position = 2, .modes = {7, 7, 7}});
  form.FillModeDialog(content);
  EXPECT_EQ(form.ModeComboBox()->count(), 3);
  EXPECT_EQ(form.ModeParameter(), 0);  // the three entries are alike: the first is selected

  // Only the selection texts change; the entries stay valid, so the lists fill as before but end
  // up with nothing selected.
  content.mode_selection = "no such entry";
  content.channel_selection = "6";
  content.unit_selection = "no such unit";
  form.FillModeDialog(content);
  EXPECT_EQ(form.ModeComboBox()->currentIndex(), -1);
  EXPECT_EQ(form.ModeParameter(), 255);
  EXPECT_EQ(form.UnitParameter(), 255);
  EXPECT_EQ(form.ChanComboBox()->currentIndex(), -1);
}

TEST(ModeFormTest, ClosingAListWithoutAPickIsAnnounced) {
  TModeForm form;
  form.FillModeDialog(Content({}));
  // The popups can become visible only if the form itself is shown.
  form.show();
  int mode = 0;
  int unit = 0;
  int chan = 0;
  QObject::connect(&form, &TModeForm::modeClosedUp, [&] { ++mode; });
  QObject::connect(&form, &TModeForm::unitClosedUp, [&] { ++unit; });
  QObject::connect(&form, &TModeForm::chanClosedUp, [&] { ++chan; });

  const struct {
    CloseUpComboBox* list;
    // The counts add up over the steps, so each row also shows that closing one list leaves the
    // other two signals silent.
    std::vector<int> counts;  // mode, unit, chan after closing this list
  } steps[] = {
      {form.ModeComboBox(), {1, 0, 0}},
      {form.UnitComboBox(), {1, 1, 0}},
      {form.ChanComboBox(), {1, 1, 1}},
      {form.ModeComboBox(), {2, 1, 1}},
  };
  for (const auto& step : steps) {
    const int selected = step.list->currentIndex();
    step.list->showPopup();
    // Unless the popup really opened, closing it would prove nothing.
    ASSERT_TRUE(step.list->view()->isVisible()) << step.list->objectName().toStdString();
    step.list->hidePopup();
    // Lets events queued by the closing popup run before the counters are compared.
    QApplication::processEvents();
    EXPECT_EQ(std::vector<int>({mode, unit, chan}), step.counts)
        << step.list->objectName().toStdString();
    EXPECT_EQ(step.list->currentIndex(), selected) << step.list->objectName().toStdString();
  }
  // The mode entry that stays selected is still the one a select command would send.
  EXPECT_EQ(form.ModeParameter(), 2);
}

TEST(ModeFormTest, CentredOverTheOwnerAndKeptOnScreen) {
  const QRect available = QApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  // The owner is larger than the form and lies inside the screen area, so centring needs no
  // correction here.
  owner.setGeometry(available.left() + 100, available.top() + 50, 400, 300);
  owner.show();

  TModeForm form;
  form.CentreOver(&owner);
  form.show();
  EXPECT_EQ(form.frameGeometry().center(), owner.frameGeometry().center());

  // The 400 by 300 owner now has its centre about 100 pixels left of and 50 above the screen area.
  // A form centred there would be cut off, so it is moved to the corner instead.
  owner.move(available.topLeft() - QPoint(300, 200));
  form.CentreOver(&owner);
  EXPECT_EQ(form.frameGeometry().topLeft(), available.topLeft());
}

TEST(ModeFormTest, ExecRunsCentredUntilClosed) {
  const QRect available = QApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(available.left() + 60, available.top() + 40, 500, 400);
  owner.show();

  TModeForm form;
  bool was_visible = false;
  QPoint centre_while_open;
  // ExecCentredOver() blocks until the form closes, so the timer has to be set beforehand. It
  // fires once the dialog's event loop runs, notes the state while the form is open and then
  // closes it.
  QTimer::singleShot(0, &form, [&] {
    was_visible = form.isVisible();
    centre_while_open = form.frameGeometry().center();
    form.close();
  });
  // Closing a dialog by close() counts as rejecting it, hence the result.
  EXPECT_EQ(form.ExecCentredOver(&owner), QDialog::Rejected);
  EXPECT_TRUE(was_visible);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(centre_while_open, owner.frameGeometry().center());
}

}  // namespace
}  // namespace ionlog
