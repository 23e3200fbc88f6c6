#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "app/ui/main_form_fixture.h"
#include "app/ui/status_lamp.h"
#include "dbf/dbf_table.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/transport/simulated_meter.h"
#include "device/transport/system_serial_port.h"
#include "log/table/log_schema.h"
#include "log/ui/log_grid.h"
#include "platform/clock.h"
#include "support/qt_test_util.h"
#include "support/temp_dir.h"

namespace ionlog {
namespace {

using testing::Child;
using testing::Key;
using testing::PumpUntil;
using testing::Type;

using ::testing::ElementsAre;

// The simulated meter as the port, telling the test (on the worker's thread) when a reply body
// has been read: from there on the exchange has no step left at which a stop could cut it short.
class ObservedPort final : public SerialPort {
 public:
  explicit ObservedPort(std::shared_ptr<SimulatedMeter> meter) : meter_(std::move(meter)) {}
  void Open(const std::string& name) override { meter_->Open(name); }
  bool Configure() override { return meter_->Configure(); }
  bool Dsr() override { return meter_->Dsr(); }
  void Discard() override { meter_->Discard(); }
  bool Write(std::span<const std::uint8_t> bytes) override { return meter_->Write(bytes); }
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds timeout) override {
    return meter_->ReadByte(timeout);
  }
  std::size_t Read(std::span<std::uint8_t> buffer,
                   std::chrono::milliseconds total_timeout) override {
    const std::size_t count = meter_->Read(buffer, total_timeout);
    bodies_read.fetch_add(1);
    return count;
  }
  void Close() noexcept override { meter_->Close(); }
  bool IsOpen() const override { return meter_->IsOpen(); }

  std::atomic<int> bodies_read{0};

 private:
  std::shared_ptr<SimulatedMeter> meter_;
};

class AcquisitionUiTest : public MainFormFixture {
 protected:
  AcquisitionUiTest() { sim_port_ = port_; }

  // A shown window (the port list is built and the line's baud rate selected) whose port "SIM" is
  // the simulated meter; other names are real ports.
  std::unique_ptr<TMainForm> MakeForm(std::vector<std::string> ports = {"SIM"}) {
    system_ports_ = std::move(ports);
    return MainFormFixture::MakeForm({.now = {2024, 2, 1, 10, 0, 0}, .shown = true});
  }

  // One timer tick to a waiting worker, and its reading appended to the file.
  void Tick(TMainForm& form) {
    TIonRSThread* worker = IonRSThread(form);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->IsSuspended());
    const int64_t before = form.log_table().table().RecordCount();
    Timer1Timer(form);
    PumpUntil([&] {
      return form.log_table().table().RecordCount() == before + 1 && worker->IsSuspended();
    });
  }

  static int64_t RecordsInFile(const std::string& path) {
    DbfTable check;
    check.Open(path, OpenMode::kReadOnly);
    return check.RecordCount();
  }

  // One timer tick to a waiting worker whose meter takes the request and gives no reply.
  void SilentTick(TMainForm& form) {
    TIonRSThread* worker = IonRSThread(form);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(worker->IsSuspended());
    const int requests = meter_->RequestCount(kCommandMeasure);
    Timer1Timer(form);
    PumpUntil([&] {
      return meter_->RequestCount(kCommandMeasure) == requests + 1 && worker->IsSuspended();
    });
  }

  void StopAndWaitForTheEnd(TMainForm& form) {
    Click(form, "StopButton");
    PumpUntil([&] { return LiveWorkerCount(form) == 0; });
  }

  std::shared_ptr<ObservedPort> port_ = std::make_shared<ObservedPort>(meter_);
};

TEST_F(AcquisitionUiTest, StartWithoutATableCreatesOneAndEachTickLogsOneReading) {
  auto form = MakeForm();
  Click(*form, "StartButton");
  ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join("; ").toStdString();
  ASSERT_TRUE(form->log_table().IsOpen());
  const std::string path = settings_.StoredValue("DB");
  EXPECT_EQ(std::filesystem::path(path).parent_path().filename().string(),
            "Data 01 02 2024 10 00 00");
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Чтение данных - ") +
                                     QDir::toNativeSeparators(QString::fromStdString(path)));

  // Waiting for the first tick: locked, timer on, port open, nothing asked yet.
  ASSERT_NE(IonRSThread(*form), nullptr);
  EXPECT_TRUE(IonRSThread(*form)->IsSuspended());
  EXPECT_TRUE(Timer(*form)->isActive());
  EXPECT_FALSE(Enabled(*form, "StartButton"));
  EXPECT_FALSE(Enabled(*form, "DevModeButton"));
  EXPECT_TRUE(Enabled(*form, "StopButton"));
  EXPECT_TRUE(meter_->IsOpen());
  EXPECT_EQ(meter_->RequestCount(1), 0);

  Tick(*form);
  EXPECT_EQ(Grid(*form)->model()->rowCount(), 1);  // each reading shows at once
  Tick(*form);
  EXPECT_EQ(RecordsInFile(path), 2);
  EXPECT_EQ(form->log_table().ReadRecordTexts(2)[0], "2");
  EXPECT_EQ(Grid(*form)->model()->rowCount(), 2);
  EXPECT_EQ(form->log_table().freeze_count(), 1);

  StopAndWaitForTheEnd(*form);
  EXPECT_EQ(IonRSThread(*form), nullptr);
  EXPECT_FALSE(Timer(*form)->isActive());
  EXPECT_TRUE(Enabled(*form, "StartButton"));
  EXPECT_TRUE(Enabled(*form, "DevModeButton"));
  EXPECT_EQ(form->log_table().freeze_count(), 0);
  EXPECT_EQ(Grid(*form)->model()->rowCount(), 2);
  EXPECT_EQ(form->log_table().RecNo(), 1);  // the first record, not the last appended
  EXPECT_EQ(Grid(*form)->currentIndex().row(), 0);
  EXPECT_EQ(Lamp(*form)->color(), Lamp(*form)->palette().color(QPalette::Button));
  EXPECT_FALSE(meter_->IsOpen());
  EXPECT_EQ(meter_->RequestCount(1), 2);  // the stop made no further exchange

  // With no worker alive a tick does nothing and Stop only switches the timer off.
  Timer1Timer(*form);
  Click(*form, "StopButton");
  QApplication::processEvents();
  EXPECT_EQ(meter_->RequestCount(1), 2);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(AcquisitionUiTest, StartWithATableOpenLogsIntoIt) {
  const std::string path = File("log.dbf");
  auto form = MakeForm();
  form->CreateLogTable(QString::fromStdString(path));
  RecordValues earlier;
  earlier.unit = "pH";
  form->AppendLogRecord(earlier);

  Click(*form, "StartButton");
  Tick(*form);
  EXPECT_EQ(settings_.StoredValue("DB"), path);
  EXPECT_EQ(RecordsInFile(path), 2);
  EXPECT_EQ(form->log_table().ReadRecordTexts(2)[0], "2");
  EXPECT_FALSE(std::filesystem::exists(File("Data 01 02 2024 10 00 00")));
  StopAndWaitForTheEnd(*form);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(AcquisitionUiTest, IntervalChangeTakesEffectAtOnceWhilePolling) {
  auto form = MakeForm();
  auto* spin = Child<QSpinBox>(form.get(), "IntervalSpinEdit");
  spin->setValue(10);
  EXPECT_EQ(Timer(*form)->interval(), 10000);
  EXPECT_FALSE(Timer(*form)->isActive());

  Click(*form, "StartButton");
  spin->setValue(3600);
  EXPECT_EQ(Timer(*form)->interval(), 3600000);
  EXPECT_TRUE(Timer(*form)->isActive());
  EXPECT_TRUE(spin->isEnabled());  // usable while the window is locked
  StopAndWaitForTheEnd(*form);
}

// The mend: a worker ended by an error (here the table refuses the reading: it was closed behind
// the window's back) does not end in silence: its error is shown once it has ended, and the
// timer stops.
TEST_F(AcquisitionUiTest, WorkerEndedByAnErrorShowsItAndStopsTheTimer) {
  const std::string path = File("log.dbf");
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  auto form = MakeForm();
  OpenLogTable(*form, QString::fromStdString(path));
  Click(*form, "StartButton");
  TIonRSThread* worker = IonRSThread(*form);
  ASSERT_NE(worker, nullptr);
  form->log_table().CloseLogTable();
  Timer1Timer(*form);
  PumpUntil([&] { return LiveWorkerCount(*form) == 0 && !dialogs_.errors.isEmpty(); });

  ASSERT_EQ(dialogs_.errors.size(), 1);
  EXPECT_EQ(dialogs_.errors[0].toStdString(), "No log table is open.");
  EXPECT_EQ(IonRSThread(*form), nullptr);
  EXPECT_FALSE(Timer(*form)->isActive());
  EXPECT_TRUE(Enabled(*form, "StartButton"));
  EXPECT_FALSE(meter_->IsOpen());
  EXPECT_EQ(RecordsInFile(path), 0);

  // A tick after the worker ended on its own does nothing.
  const int requests = meter_->RequestCount(1);
  Timer1Timer(*form);
  QApplication::processEvents();
  EXPECT_EQ(meter_->RequestCount(1), requests);
  EXPECT_EQ(dialogs_.errors.size(), 1);
}

TEST_F(AcquisitionUiTest, PortThatCannotBeOpenedEndsTheProgram) {
  const std::vector<std::string> cases[] = {{"ttyIonLogAbsent"}, {}};
  for (const std::vector<std::string>& ports : cases) {
    SCOPED_TRACE(ports.empty() ? "no port" : ports.front());
    dialogs_.errors.clear();
    quits_ = 0;
    auto form = MakeForm(ports);
    Click(*form, "StartButton");
    EXPECT_EQ(dialogs_.errors, QStringList{"Error 10.12"});
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(IonRSThread(*form), nullptr);
    EXPECT_EQ(LiveWorkerCount(*form), 0u);
    EXPECT_FALSE(Enabled(*form, "StartButton"));  // stays locked: the program ends
  }
}

TEST_F(AcquisitionUiTest, LineThatCannotBeSetUpLeavesAnIdleTimerUntilStartAgain) {
  auto form = MakeForm();
  meter_->SetFault(MeterFault::kConfigureFails);
  Click(*form, "StartButton");
  EXPECT_EQ(dialogs_.errors, QStringList{"Не могу открыть SIM"});
  EXPECT_EQ(Child<QLabel>(form.get(), "StatusPanel2")->text(), "BaudRate Error");
  EXPECT_EQ(IonRSThread(*form), nullptr);
  EXPECT_TRUE(Timer(*form)->isActive());
  EXPECT_TRUE(Enabled(*form, "StartButton"));
  EXPECT_FALSE(meter_->IsOpen());
  Timer1Timer(*form);  // idle timer: nothing to wake
  QApplication::processEvents();
  EXPECT_EQ(meter_->RequestCount(1), 0);

  meter_->SetFault(MeterFault::kNone);
  Click(*form, "StartButton");
  EXPECT_TRUE(meter_->IsOpen());
  Tick(*form);
  StopAndWaitForTheEnd(*form);
  EXPECT_EQ(dialogs_.errors.size(), 1);
}

// A meter that stops answering is told in the middle panel of the status bar once three ticks
// have brought no reading, with the computer's time of the last reading, until it answers again
// or the logging stops; the panel then shows its own text again. The panel grows to show the whole
// text and goes back to its width afterwards.
TEST_F(AcquisitionUiTest, ASilentMeterIsToldInTheStatusBarUntilItAnswersAgainOrStop) {
  system_ports_ = {"SIM"};
  auto form = MainFormFixture::MakeForm({.now = {2024, 2, 1, 10, 15, 3}, .shown = true});
  auto* panel = Child<QLabel>(form.get(), "StatusPanel2");
  const int width = panel->minimumWidth();
  // A failed set-up of the line leaves its status text in the panel.
  meter_->SetFault(MeterFault::kConfigureFails);
  Click(*form, "StartButton");
  ASSERT_EQ(StatusPanel(*form, 2), "BaudRate Error");
  meter_->SetFault(MeterFault::kNone);
  Click(*form, "StartButton");
  Tick(*form);

  const QString silence = QStringLiteral("Нет ответа прибора с 10:15:03");
  for (const bool by_stop : {false, true}) {
    SCOPED_TRACE(by_stop ? "stop" : "reading");
    const int64_t records = form->log_table().table().RecordCount();
    meter_->SetFault(MeterFault::kSilent);
    for (int tick = 1; tick <= 3; ++tick) SilentTick(*form);
    EXPECT_EQ(StatusPanel(*form, 2), "BaudRate Error");
    SilentTick(*form);  // the three before it brought no reading
    EXPECT_EQ(StatusPanel(*form, 2), silence);
    EXPECT_GE(panel->minimumWidth(), panel->fontMetrics().horizontalAdvance(silence));
    SilentTick(*form);
    SilentTick(*form);
    EXPECT_EQ(StatusPanel(*form, 2), silence);
    EXPECT_EQ(form->log_table().table().RecordCount(), records);

    meter_->SetFault(MeterFault::kNone);
    if (by_stop) {
      Click(*form, "StopButton");
    } else {
      Tick(*form);
    }
    EXPECT_EQ(StatusPanel(*form, 2), "BaudRate Error");
    EXPECT_EQ(panel->minimumWidth(), width);
    EXPECT_EQ(panel->maximumWidth(), width);
  }
  PumpUntil([&] { return LiveWorkerCount(*form) == 0; });
  EXPECT_EQ(dialogs_.errors, QStringList{"Не могу открыть SIM"});
}

// Each Start is a run of its own: with no reading in it yet, a silent meter is told without a
// time, also after an earlier run that had readings.
TEST_F(AcquisitionUiTest, AMeterSilentFromTheStartIsToldWithoutATime) {
  auto form = MakeForm();
  Click(*form, "StartButton");
  Tick(*form);
  StopAndWaitForTheEnd(*form);

  meter_->SetFault(MeterFault::kSilent);
  Click(*form, "StartButton");
  for (int tick = 1; tick <= 3; ++tick) SilentTick(*form);
  EXPECT_EQ(StatusPanel(*form, 2), "");
  SilentTick(*form);
  EXPECT_EQ(StatusPanel(*form, 2), "Прибор не отвечает");
  StopAndWaitForTheEnd(*form);
  EXPECT_EQ(StatusPanel(*form, 2), "");
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

TEST_F(AcquisitionUiTest, BaudTextThatIsNoWholeNumberCreatesNoWorker) {
  auto form = MakeForm();
  Child<QComboBox>(form.get(), "BaudRateComboBox")->setCurrentIndex(4);  // two blanks
  const std::map<std::string, bool> before = CommandControls(*form);
  Click(*form, "StartButton");
  EXPECT_EQ(dialogs_.errors, QStringList{"\"  \" is an invalid integer"});
  EXPECT_EQ(IonRSThread(*form), nullptr);
  EXPECT_FALSE(Timer(*form)->isActive());
  EXPECT_EQ(CommandControls(*form), before);  // none left disabled by the failed Start
  EXPECT_FALSE(meter_->IsOpen());
}

// Readings logged while the operator writes a note leave the note on its record.
TEST_F(AcquisitionUiTest, ReadingsLoggedDuringANoteEditLeaveItOnItsRecord) {
  constexpr int kNoteColumn = 12;
  auto form = MakeForm();
  QApplication::setActiveWindow(form.get());
  Click(*form, "StartButton");
  Tick(*form);
  Tick(*form);
  LogGrid* grid = Grid(*form);
  const QModelIndex cell = grid->model()->index(0, kNoteColumn);
  grid->setCurrentIndex(cell);
  grid->edit(cell);
  // Held weakly: an editor that an append closed is deleted while the ticks pump events.
  QPointer<QLineEdit> editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  Type(QStringLiteral("буфер"));
  Tick(*form);
  Type(QStringLiteral(" 4,01"));
  Tick(*form);
  Type(QStringLiteral(" pH"));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), QStringLiteral("буфер 4,01 pH"));
  Key(editor, Qt::Key_Return);
  QApplication::processEvents();

  EXPECT_EQ(form->log_table().ReadRecordTexts(1)[12], "буфер 4,01 pH");
  for (int64_t recno = 2; recno <= 4; ++recno) {
    EXPECT_EQ(form->log_table().ReadRecordTexts(recno)[12], "Здесь можно оставить пояснения");
  }
  EXPECT_EQ(GridRows(*form), 4);
  EXPECT_EQ(grid->currentIndex().row(), 0);
  StopAndWaitForTheEnd(*form);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// A note still being typed when the window closes is stored, as Enter would store it, before the
// table closes; the readings are there as well. The title bar's close button and Alt+F4 (which
// reaches the program itself without a window manager binding it) close alike: logging ends.
TEST_F(AcquisitionUiTest, NoteBeingTypedWhenTheWindowClosesIsKept) {
  constexpr int kNoteColumn = 12;
  const std::vector<std::pair<const char*, std::function<void(TMainForm&, QWidget*)>>> closings = {
      {"close button", [](TMainForm& form, QWidget*) { EXPECT_TRUE(form.close()); }},
      {"Alt+F4 in the note's editor",
       [](TMainForm&, QWidget* editor) { QTest::keyClick(editor, Qt::Key_F4, Qt::AltModifier); }},
  };
  for (const auto& [name, close_window] : closings) {
    SCOPED_TRACE(name);
    auto form = MakeForm();
    QApplication::setActiveWindow(form.get());
    Click(*form, "StartButton");
    const std::string path = settings_.StoredValue("DB");
    Tick(*form);
    Tick(*form);
    LogGrid* grid = Grid(*form);
    const QModelIndex cell = grid->model()->index(1, kNoteColumn);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    Type(QStringLiteral("буфер 9,18"));
    close_window(*form, editor);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->log_table().IsOpen());
    EXPECT_EQ(LiveWorkerCount(*form), 0);
    form.reset();
    QApplication::processEvents();

    DbfTable check;
    check.Open(path, OpenMode::kReadOnly);
    ASSERT_EQ(check.RecordCount(), 2);
    std::vector<std::string> notes;
    for (int64_t recno = 1; recno <= 2; ++recno) {
      std::string note = check.ReadRecordTexts(recno)[kNoteColumn];
      note.erase(note.find_last_not_of(' ') + 1);  // the field's padding
      notes.push_back(note);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"Здесь можно оставить пояснения", "буфер 9,18"}));
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    check.Close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  }
}

// Start cannot make its table (a file where the dated folder would be, a program folder that is
// gone): the error is shown, and every command control is as it was before, none left dead.
TEST_F(AcquisitionUiTest, StartThatCannotMakeItsTableLeavesTheControlsAsTheyWere) {
  struct Case {
    const char* label;
    std::string data_folder;  // relative to the test's folder
    bool file_in_place_of_dated_folder;
  };
  const Case cases[] = {
      {"a file in place of the dated folder", "", true},
      {"a program folder that does not exist", "gone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dialogs_.errors.clear();
    std::filesystem::remove(File("Data 01 02 2024 10 00 00"));
    if (c.file_in_place_of_dated_folder) {
      std::ofstream(File("Data 01 02 2024 10 00 00")) << "not a folder";
    }
    system_ports_ = {"SIM"};
    auto form = MainFormFixture::MakeForm(
        {.now = {2024, 2, 1, 10, 0, 0}, .shown = true, .data_folder = File(c.data_folder)});
    const std::map<std::string, bool> before = CommandControls(*form);
    ASSERT_EQ(before.size(), 11u);
    for (const auto& [name, enabled] : before) EXPECT_TRUE(enabled) << name;

    Click(*form, "StartButton");
    EXPECT_EQ(dialogs_.errors.size(), 1);
    EXPECT_FALSE(form->log_table().IsOpen());
    EXPECT_EQ(IonRSThread(*form), nullptr);
    EXPECT_FALSE(Timer(*form)->isActive());
    EXPECT_FALSE(meter_->IsOpen());
    EXPECT_EQ(CommandControls(*form), before);
  }
}

// Closing the window while a reading is on its way: the worker is stopped, its reading still
// reaches the file, and only then do the table and the window close.
TEST_F(AcquisitionUiTest, ClosingDuringAnExchangeKeepsItsReading) {
  auto form = MakeForm();
  Click(*form, "StartButton");
  const std::string path = settings_.StoredValue("DB");
  Tick(*form);
  const int bodies = port_->bodies_read;
  Timer1Timer(*form);
  PumpUntil([&] { return port_->bodies_read > bodies; });
  EXPECT_TRUE(form->close());

  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(LiveWorkerCount(*form), 0u);
  EXPECT_EQ(IonRSThread(*form), nullptr);
  EXPECT_FALSE(form->log_table().IsOpen());
  EXPECT_FALSE(meter_->IsOpen());
  form.reset();
  QApplication::processEvents();
  EXPECT_EQ(RecordsInFile(path), 2);
  EXPECT_TRUE(dialogs_.errors.isEmpty());
}

}  // namespace
}  // namespace ionlog
