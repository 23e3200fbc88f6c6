#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "platform/clock.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/transport/simulated_meter.h"
#include "device/ui/mode_form.h"
#include "support/qt_test_util.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "widgets/close_up_combo_box.h"

namespace ionlog {
namespace {

using testing::Child;
using testing::PumpUntil;

// Acts inside the modal dialog: each showing runs `inside` from the dialog's own event loop; the
// dialog is closed afterwards, as the operator would with the close box.
class DialogDriver : public QObject {
 public:
  DialogDriver(TModeForm* dialog, std::function<void()> inside)
      : dialog_(dialog), inside_(std::move(inside)) {
    dialog->installEventFilter(this);
  }
  int shows = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && event->type() == QEvent::Show) {
      ++shows;
      QTimer::singleShot(0, this, [this] {
        inside_();
        dialog_->reject();
      });
    }
    return false;
  }

 private:
  TModeForm* dialog_;
  std::function<void()> inside_;
};

class ModeUiTest : public MainFormFixture {
 protected:
  // A shown window on the simulated meter "SIM", with its mode dialog.
  std::unique_ptr<TMainForm> MakeForm() {
    system_ports_ = {"SIM"};
    return MainFormFixture::MakeForm({.shown = true, .mode_form = true, .quit_is_failure = true});
  }
  static void WaitForAllWorkersToEnd(TMainForm& form) {
    PumpUntil([&] { return LiveWorkerCount(form) == 0; });
  }
  // The window as it must be once every worker has ended.
  void ExpectUnlocked(const TMainForm& form) {
    EXPECT_EQ(IonRSThread(form), nullptr);
    EXPECT_TRUE(Enabled(form, "StartButton"));
    EXPECT_TRUE(Enabled(form, "DevModeButton"));
    EXPECT_TRUE(Child<QAction>(&form, "MMode")->isEnabled());
    EXPECT_EQ(const_cast<TMainForm&>(form).log_table().freeze_count(), 0);
    EXPECT_FALSE(meter_->IsOpen());
  }
  MeterConfiguration Configuration(std::uint16_t factory_number) {
    MeterConfiguration configuration = meter_->configuration();
    configuration.factory_number = factory_number;
    return configuration;
  }
};

TEST_F(ModeUiTest, ModeCommandShowsTheDialogFilledWithTheMetersSetUp) {
  meter_->SetConfiguration({417, {1, 2, 14}, 2, 10, 3});
  auto form = MakeForm();
  TModeForm* dialog = ModeForm(*form);
  const std::function<void()> starts[] = {
      [&] { Child<QPushButton>(form.get(), "DevModeButton")->click(); },
      [&] { Child<QAction>(form.get(), "MMode")->trigger(); },
  };
  int opening = 0;
  DialogDriver driver(dialog, [&] {
    EXPECT_EQ(dialog->works_number_Label()->text(), "Заводской номер прибора  - 417");
    EXPECT_EQ(dialog->ModeComboBox()->count(), 3);
    EXPECT_EQ(dialog->ModeComboBox()->currentIndex(), 2);
    EXPECT_EQ(dialog->UnitComboBox()->count(), 6);
    EXPECT_EQ(dialog->UnitComboBox()->currentText(), "мг/кг");
    EXPECT_EQ(dialog->ChanComboBox()->currentText(), "3");
    // The mode-reading worker waits for the dialog, the window locked, the port open.
    ASSERT_NE(IonRSThread(*form), nullptr);
    EXPECT_EQ(IonRSThread(*form)->command(), 2u);
    EXPECT_FALSE(Enabled(*form, "StartButton"));
    EXPECT_FALSE(Child<QAction>(form.get(), "MMode")->isEnabled());
    EXPECT_TRUE(meter_->IsOpen());
    ++opening;
  });
  for (const auto& start : starts) {
    const int before = opening;
    start();
    WaitForAllWorkersToEnd(*form);
    EXPECT_EQ(opening, before + 1);
    ExpectUnlocked(*form);
  }
  EXPECT_EQ(driver.shows, 2);
  EXPECT_EQ(meter_->RequestCount(2), 2);
  EXPECT_FALSE(Timer(*form)->isActive());  // the timer and the log table are not touched
  EXPECT_FALSE(form->log_table().IsOpen());
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// Works off events until `done` holds; false when it has not within ten seconds.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Input as the operator gives it, through the X server (xdotool's synthetic device).
bool Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunProgram(argv).status == 0;
}

// As a new user tries it under a window manager, with real pointer and key events: the Mode
// button, Esc in the dialog, then the button again without moving the pointer off it, which must
// open the dialog again. Needs an X display with a window manager and xdotool (scripts/dev.sh
// runs it under Xvfb with openbox).
TEST_F(ModeUiTest, ModeButtonOpensTheDialogAgainUnderAWindowManager) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    GTEST_SKIP() << "needs an X display with a window manager";
  }
  auto form = MakeForm();
  if (!WaitForTheFrame(*form)) GTEST_SKIP() << "no window manager frames the window";
  form->activateWindow();
  TModeForm* dialog = ModeForm(*form);
  auto* button = Child<QPushButton>(form.get(), "DevModeButton");
  const QPoint on_button = button->mapToGlobal(button->rect().center());
  ASSERT_TRUE(Xdotool(
      {"mousemove", "--sync", std::to_string(on_button.x()), std::to_string(on_button.y())}))
      << "xdotool is needed";
  // Inside the dialog's own event loop, where the operator's key arrives: Esc once it is active.
  DialogDriver driver(dialog, [&] {
    ASSERT_TRUE(WaitFor([&] { return dialog->isActiveWindow(); }));
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    EXPECT_TRUE(WaitFor([&] { return !dialog->isVisible(); })) << "Esc did not close the dialog";
  });
  for (int opening = 1; opening <= 3; ++opening) {
    SCOPED_TRACE("opening " + std::to_string(opening));
    ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
    ASSERT_TRUE(Xdotool({"click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return driver.shows == opening && LiveWorkerCount(*form) == 0; }))
        << "the click on the Mode button did not open the dialog";
    ExpectUnlocked(*form);
    EXPECT_EQ(QCursor::pos(), on_button);
  }
  EXPECT_EQ(meter_->RequestCount(2), 3);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// Two changes in one opening: both are sent and answered, the dialog shows the second answer, and
// the port stays open until the dialog has been closed.
TEST_F(ModeUiTest, TwoChangesInOneOpeningAreBothSentAndTheSecondAnswerShown) {
  meter_->SetConfiguration({417, {1, 2, 14}, 2, 10, 3});
  auto form = MakeForm();
  TModeForm* dialog = ModeForm(*form);
  DialogDriver driver(dialog, [&] {
    meter_->SetConfiguration(Configuration(501));
    dialog->UnitComboBox()->setCurrentIndex(0);  // "pX", unit code 9
    emit dialog->unitClosedUp();
    PumpUntil([&] { return dialog->works_number_Label()->text().endsWith(" 501"); });
    EXPECT_EQ(meter_->configuration().unit, 9);
    EXPECT_EQ(dialog->UnitComboBox()->currentText(), "pX");

    meter_->SetConfiguration(Configuration(502));
    dialog->ModeComboBox()->setCurrentIndex(0);
    emit dialog->modeClosedUp();
    PumpUntil([&] { return dialog->works_number_Label()->text().endsWith(" 502"); });
    EXPECT_EQ(meter_->configuration().mode_position, 0);
    EXPECT_EQ(dialog->ModeComboBox()->currentIndex(), 0);
    EXPECT_EQ(dialog->UnitComboBox()->currentText(), "pX");

    // Three workers alive; the reference names the newest.
    EXPECT_EQ(LiveWorkerCount(*form), 3u);
    ASSERT_NE(IonRSThread(*form), nullptr);
    EXPECT_EQ(IonRSThread(*form)->command(), 3u);
    EXPECT_TRUE(meter_->IsOpen());
  });
  Child<QPushButton>(form.get(), "DevModeButton")->click();
  WaitForAllWorkersToEnd(*form);

  EXPECT_EQ(driver.shows, 1);
  EXPECT_EQ(meter_->RequestCount(4), 1);
  EXPECT_EQ(meter_->RequestCount(3), 1);
  ExpectUnlocked(*form);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// No dialog without an accepted configuration reply that passes the content tests; the window is
// unlocked again when the worker gives up, and a message says why there is no dialog.
TEST_F(ModeUiTest, NoDialogForASilentMeterOrContentOutOfRange) {
  const QString no_reply = QStringLiteral("Прибор не ответил на запрос настроек");
  const QString out_of_range = QStringLiteral("Прибор прислал недопустимые настройки");
  struct Case {
    MeterFault fault;
    int requests;  // a silent meter is asked six times, an answer ends the worker
    QString message;
  };
  const Case cases[] = {
      {MeterFault::kSilent, 6, no_reply},
      {MeterFault::kDsrNeverOn, 0, no_reply},
      {MeterFault::kConfigCountZero, 1, out_of_range},
      {MeterFault::kConfigPositionPastEnd, 1, out_of_range},
      {MeterFault::kConfigChannelZero, 1, out_of_range},
      {MeterFault::kConfigChannelSix, 1, out_of_range},
  };
  auto form = MakeForm();
  DialogDriver driver(ModeForm(*form), [] { ADD_FAILURE() << "dialog shown"; });
  int requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    meter_->SetFault(c.fault);
    Child<QPushButton>(form.get(), "DevModeButton")->click();
    EXPECT_FALSE(Enabled(*form, "StartButton"));
    WaitForAllWorkersToEnd(*form);
    requests += c.requests;
    EXPECT_EQ(meter_->RequestCount(2), requests);
    ExpectUnlocked(*form);
    QApplication::processEvents();  // the message is shown from the event loop
    EXPECT_EQ(dialogs_.errors, QStringList{c.message});
    dialogs_.errors.clear();
  }
  EXPECT_EQ(driver.shows, 0);
}

TEST_F(ModeUiTest, SelectCommandsNeedAWholeBaudNumberAndOtherwiseEndWithoutAPort) {
  auto form = MakeForm();
  TModeForm* dialog = ModeForm(*form);
  auto* baud = Child<QComboBox>(form.get(), "BaudRateComboBox");
  baud->setCurrentIndex(5);  // the empty item
  emit dialog->chanClosedUp();
  EXPECT_EQ(dialogs_.errors, QStringList{"\"\" is an invalid integer"});
  EXPECT_EQ(LiveWorkerCount(*form), 0u);
  Child<QPushButton>(form.get(), "DevModeButton")->click();
  EXPECT_EQ(dialogs_.errors.size(), 2);
  EXPECT_EQ(LiveWorkerCount(*form), 0u);
  EXPECT_EQ(form->log_table().freeze_count(), 0);

  // With no port opened by a mode-reading worker, a select worker ends at once.
  baud->setCurrentIndex(3);  // "9600"
  emit dialog->chanClosedUp();
  EXPECT_EQ(LiveWorkerCount(*form), 1u);
  WaitForAllWorkersToEnd(*form);
  EXPECT_EQ(meter_->RequestCount(5), 0);
  ExpectUnlocked(*form);
  EXPECT_EQ(dialogs_.errors.size(), 2);
}

}  // namespace
}  // namespace ionlog
