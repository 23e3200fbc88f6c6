// Makes a picture of the main window showing a small sample log table:
//   ionlog-screenshot OUTPUT.png
// or writes the sample the chart window's picture shows (two channels, each in pH and in mV, a
// reading every ten seconds for an hour):
//   ionlog-screenshot --chart-sample TABLE.dbf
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
#include <string>

#include "app/ui/main_form.h"
#include "device/protocol/reading.h"
#include "log/table/log_table.h"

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
int WriteChartSample(const std::string& path) {
  ionlog::LogTable log("", nullptr);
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
  log.CloseLogTable();
  return 0;
}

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
