// The window's Copy and Save (as .xls, .xlsx and .csv) on a large log table shown in the grid,
// through the commands the buttons run, the save dialog answered by the bench: the time of each
// and its peak memory, as the growth of the process's peak resident set (VmHWM, reset through
// /proc/self/clear_refs before each) over the size of the text or file it makes. Offscreen
// unless QT_QPA_PLATFORM says otherwise.
//   bench_ui_grid_export [--records=N]     a log table of N readings (200,000) made for the run
//   bench_ui_grid_export --table=PATH      an existing log table, opened as the program opens it
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/ui/export_commands.h"
#include "log/export/export_format.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "widgets/dialogs.h"

namespace ionlog {
namespace {

// Kilobytes of a "Vm..." line of /proc/self/status.
long long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  }
  return -1;
}

void MakeTable(const std::string& path, long long records) {
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  for (long long n = 1; n <= records; ++n) {
    table.Append();
    table.SetField(kFieldN, static_cast<int64_t>(n % 100000));
    table.SetField(kFieldNdev, int64_t{4021});
    table.SetField(kFieldMode, int64_t{7});
    table.SetField(kFieldChan, int64_t{1});
    table.SetField(kFieldUnit, std::string("мг/л"));
    table.SetField(kFieldIon, std::string("NO3"));
    table.SetField(kFieldValue, std::string("12.345"));
    table.SetField(kFieldT, std::string("23.4"));
    table.SetField(kFieldTime, std::string("14:07:10"));
    table.SetField(kFieldDate, std::string("05.03.09"));
    table.SetField(kFieldNote, std::string(kDefaultNote));
    table.Post();
  }
  for (long long n = 10; n <= records; n += 10) {  // every tenth deleted, as after some editing
    table.GoTo(n);
    table.Delete();
  }
  table.Close();
}

// The save dialog answered with the path and filter the bench sets; errors are printed.
class BenchDialogs : public Dialogs {
 public:
  SaveChoice answer;

  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<SaveChoice> GetSaveFileName(QWidget*, const FileDialogRequest&) override {
    return answer;
  }
  void ShowError(QWidget*, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
  }
  bool AskYesNo(QWidget*, const QString&) override { return false; }
};

// Runs `step` and prints its time and its peak memory over `bytes_made()`.
template <typename Step, typename Bytes>
void Measure(const char* name, Step&& step, Bytes&& bytes_made) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const long long before_kb = StatusKb("VmRSS");
  const auto start = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  const double growth = static_cast<double>(StatusKb("VmHWM") - before_kb) * 1024.0;
  const double bytes = static_cast<double>(bytes_made());
  std::printf("%-12s %8.3f s  %9.1f MB made  peak growth %8.1f MB = %.2f x the bytes made\n", name,
              seconds.count(), bytes / 1e6, growth / 1e6, growth / bytes);
}

}  // namespace
}  // namespace ionlog

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  long long records = 200000;
  std::string table_path;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) records = std::stoll(argv[i] + 10);
    if (std::strncmp(argv[i], "--table=", 8) == 0) table_path = argv[i] + 8;
  }
  QTemporaryDir folder;
  const std::string dir = folder.path().toStdString();
  if (table_path.empty()) {
    table_path = dir + "/log.dbf";
    ionlog::MakeTable(table_path, records);
  }

  ionlog::LogTable table("", nullptr);
  ionlog::LogTableModel model(&table);
  ionlog::LogGrid grid(&model);
  table.OpenLogTable(table_path);
  std::printf("%lld records in %s\n", static_cast<long long>(table.table().RecordCount()),
              table_path.c_str());

  QWidget window;
  ionlog::BenchDialogs dialogs;
  ionlog::FileDialogRequest save_request;
  ionlog::ExportCommands commands(&window, &table, &grid, &dialogs, &save_request, dir);
  ionlog::Measure(
      "Copy", [&] { commands.Copy(); },
      [] { return QGuiApplication::clipboard()->mimeData()->data("text/plain").size(); });
  QGuiApplication::clipboard()->clear();
  const auto& formats = ionlog::ExportFormats();
  for (size_t filter = 0; filter < formats.size(); ++filter) {
    if (formats[filter].write == nullptr) continue;  // the table copy is no export
    const std::string path = dir + "/report" + std::string(formats[filter].extension);
    dialogs.answer = {QString::fromStdString(path), static_cast<int>(filter)};
    const std::string name = "Save " + std::string(formats[filter].extension);
    ionlog::Measure(
        name.c_str(), [&] { commands.Save(); }, [&] { return std::filesystem::file_size(path); });
  }
  table.CloseLogTable();
  return 0;
}
