// Makes a picture of the main window showing a small sample log table:
//   ionlog-screenshot OUTPUT.png
// or writes the sample the chart window's picture shows (two channels, each in pH and in mV, a
// reading every ten seconds for an hour):
//   ionlog-screenshot --chart-sample TABLE.dbf
// or writes the chart window's PDF report of that sample, a few readings annotated:
//   ionlog-screenshot --report-sample REPORT.pdf
// Run it on a real display server (tools/screenshot.sh uses Xvfb) so that fonts render as they
// do for the operator.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "app/ui/main_form.h"
#include "device/protocol/reading.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "widgets/dialogs.h"
#ifdef IONLOG_HAVE_CHART
#include <QPushButton>

#include "chart/ui/chart_window.h"
#endif

namespace {

struct Sample {
  std::uint8_t mode;
  std::uint8_t unit;
  float value;
  float temperature;
};

void FillSampleTable(ionlog::TMainForm& form) {
  const Sample samples[] = {
      {1, 1, 6.86f, 22.4f},  {1, 1, 6.87f, 22.5f},  {1, 1, 9.18f, 22.5f},
      {2, 2, 214.3f, 22.6f}, {3, 7, 12.4f, 22.6f},  {4, 4, 2.93f, 22.7f},
      {3, 8, 2.8f, 22.7f},   {2, 2, -35.1f, 22.8f}, {1, 1, 4.01f, 22.8f},
  };
  ionlog::LocalDateTime now{2024, 3, 5, 14, 7, 9};
  int second = 9;
  for (const Sample& s : samples) {
    ionlog::MeterReading reading;
    reading.device_number = 1203;
    reading.mode = s.mode;
    reading.channel = 1;
    reading.unit = s.unit;
    reading.value = s.value;
    reading.temperature = s.temperature;
    reading.clock = {14, 7, static_cast<std::uint8_t>(second - 2), 5, 3, 24};
    now.second = second;
    form.AppendLogRecord(ionlog::MakeRecordValues(reading, now, ",", ":"));
    second += 3;
  }
}

// The chart's sample through the log table, as the program writes its readings.
void FillChartSample(ionlog::LogTable& log, const std::string& path) {
  log.CreateLogTable(path);
  log.table().set_sync_each_post(false);
  for (int i = 0; i < 360; ++i) {
    const int second = 10 * i;
    const ionlog::LocalDateTime now{2024, 3, 5, 14 + second / 3600, second / 60 % 60, second % 60};
    const double t = i / 360.0;
    for (std::uint8_t channel : {1, 2}) {
      ionlog::MeterReading reading;
      reading.device_number = 1203;
      reading.channel = channel;
      reading.temperature = static_cast<float>(22.4 + 0.8 * t + 0.1 * channel);
      reading.clock = {static_cast<std::uint8_t>(now.hour),
                       static_cast<std::uint8_t>(now.minute),
                       static_cast<std::uint8_t>(now.second),
                       5,
                       3,
                       24};
      const bool ph = i % 2 == 0;  // the channels alternate between pH and the electrode's mV
      reading.mode = ph ? 1 : 2;
      reading.unit = ph ? 1 : 2;
      const double ph_value = channel == 1 ? 7.0 - 2.5 * t * t : 4.0 + 0.3 * std::sin(12 * t);
      reading.value = static_cast<float>(ph ? ph_value : 59.16 * (7.0 - ph_value) + 3 * channel);
      log.AppendLogRecord(ionlog::MakeRecordValues(reading, now, ",", ":"));
    }
  }
  log.table().Flush();
}

int WriteChartSample(const std::string& path) {
  ionlog::LogTable log("", nullptr);
  FillChartSample(log, path);
  log.CloseLogTable();
  return 0;
}

#ifdef IONLOG_HAVE_CHART
// Answers the report's file dialog with one name and prints any error.
class ReportDialogs : public ionlog::Dialogs {
 public:
  explicit ReportDialogs(QString path) : path_(std::move(path)) {}
  std::optional<QString> GetOpenFileName(QWidget*, const ionlog::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<ionlog::SaveChoice> GetSaveFileName(QWidget*,
                                                    const ionlog::FileDialogRequest&) override {
    return ionlog::SaveChoice{path_, 0};
  }
  void ShowError(QWidget*, const QString& text) override {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    failed = true;
  }
  bool AskYesNo(QWidget*, const QString&) override { return true; }
  bool failed = false;

 private:
  QString path_;
};

// The report of the chart's sample, its window at the size of the chart window's picture.
int WriteReportSample(const QString& output) {
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  ionlog::LogTable log(dir.path().toStdString(), nullptr);
  try {
    FillChartSample(log, dir.filePath(QStringLiteral("DATA 1.DBF")).toStdString());
    const std::pair<int64_t, const char*> notes[] = {
        {1, "Буфер pH 6,86 сменён, электрод промыт"},
        {241, "Добавлено 5 мл пробы №2"},
        {481, "Термостат: 23 °C"},
        {719, "Конец серии; электрод в KCl"},
    };
    for (const auto& [recno, note] : notes) log.SetFieldText(recno, ionlog::kFieldNote, note);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  ReportDialogs dialogs(output);
  ionlog::ChartWindow window(log, &dialogs);
  window.resize(1100, 780);
  window.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  window.findChild<QPushButton*>(QStringLiteral("SaveReportButton"))->click();
  return dialogs.failed ? 1 : 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--chart-sample") {
    try {
      return WriteChartSample(argv[2]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  QApplication app(argc, argv);
#ifdef IONLOG_HAVE_CHART
  if (argc == 3 && std::string(argv[1]) == "--report-sample") {
    return WriteReportSample(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
  }
#endif
  if (argc != 2) {
    std::fprintf(stderr, "usage: ionlog-screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
  const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  // A repeatable picture: no INI.ini of the caller's folder, a fixed port list.
  QDir::setCurrent(dir.path());

  ionlog::MainFormOptions options;
  options.data_folder = dir.path().toStdString();
  options.list_serial_ports = [] { return std::vector<std::string>{"ttyUSB0", "ttyS0"}; };
  ionlog::TMainForm form(options);
  try {
    form.CreateLogTable(dir.filePath(QStringLiteral("DATA 1.DBF")));
    FillSampleTable(form);
    form.log_table().First();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  form.show();
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  if (!form.grab().save(output)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
