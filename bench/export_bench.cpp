// The grid exports on a log table of 200,000 readings, against the plain walk of the table that
// reads every field by name. The workbook benchmark also reports its peak memory: the growth of
// the process's peak resident set (VmHWM, reset through /proc/self/clear_refs before each run)
// over the size of the file written.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "log/export/grid_export.h"
#include "log/table/log_schema.h"
#include "platform/file.h"

namespace {

constexpr int64_t kRecords = 200000;

// What a benchmark does with the built text: nothing, WriteWorkbookFile (temporary file, fsync,
// rename), or one plain write into the file without flushing it to the disk; or the workbook
// streamed into its file as it is made (WriteSpreadsheetXmlFile), never whole in memory.
constexpr int64_t kBuildOnly = 0;
// The values reach the benchmarks as their argument and appear in the reported names, as in
// "write:1". BM_CopyGridText registers 0 and 1 as plain numbers, so renumbering these would change
// what it measures.
constexpr int64_t kWriteFile = 1;
constexpr int64_t kWritePlain = 2;
constexpr int64_t kStreamToFile = 3;

// A temporary folder holding the benchmark table, written once for all benchmarks.
class BenchTable {
 public:
  BenchTable() {
    // mkdtemp replaces the six X's in place, so it needs a writable string, and `pattern` holds
    // the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "export_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/log.dbf";
    ionlog::DbfTable::Create(path_, 3, 0, ionlog::LogFieldDefs());
    ionlog::DbfTable table;
    table.Open(path_, ionlog::OpenMode::kExclusive);
    // Building the table is preparation and not a measurement, so the records are not synced one
    // by one; the Flush after the loop covers them together.
    table.set_sync_each_post(false);
    for (int64_t i = 0; i < kRecords; ++i) {
      table.Append();
      // Runs from 1 to 99999 and starts again, so the number never exceeds five digits: i = 99998
      // gives 99999, and i = 99999 gives 1.
      table.SetField(ionlog::kFieldN, i % 99999 + 1);
      table.SetField(ionlog::kFieldNdev, int64_t{12345});
      table.SetField(ionlog::kFieldMode, i % 45 + 1);
      table.SetField(ionlog::kFieldChan, i % 5 + 1);
      table.SetField(ionlog::kFieldUnit, std::string("мг/л"));
      table.SetField(ionlog::kFieldIon, std::string("Ca²⁺"));
      // Values run from "0.25" to "999.25", so their lengths differ between records.
      table.SetField(ionlog::kFieldValue, std::to_string(i % 1000) + ".25");
      table.SetField(ionlog::kFieldT, std::string("22.50 °C"));
      table.SetField(ionlog::kFieldDevTime, std::string("14:05:09"));
      table.SetField(ionlog::kFieldDevDate, std::string("28.02.09"));
      table.SetField(ionlog::kFieldTime, std::string("14:05:10"));
      table.SetField(ionlog::kFieldDate, std::string("28.02.09"));
      // Every tenth note, 20,000 in all, contains <, > and &, characters with a special meaning in
      // XML, so the workbook export meets them too.
      table.SetField(ionlog::kFieldNote, i % 10 == 0 ? std::string("pH < 7 & T > 20")
                                                     : std::string(ionlog::kDefaultNote));
      table.Post();
    }
    table.Flush();
    table.Close();
  }
  ~BenchTable() {
    // The overload taking an error code reports failure without throwing; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string File(const char* name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
  std::string path_;
};

// The table is built at the first call and removed at program exit. Each benchmark calls this
// before its timed loop, so the building is never counted in a result.
BenchTable& Table() {
  static BenchTable table;
  return table;
}

// Kilobytes of a "Vm..." line of /proc/self/status.
int64_t StatusKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Matches the key only at the start of a line and with its colon. stoll then skips the blanks
    // and stops at the unit: "VmHWM:   5120 kB" gives 5120.
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return -1;
}

// Writing 5 sets the peak back to the current resident size. The temporary stream closes at the
// end of the statement, so the write has reached the kernel before the function returns.
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_WalkByName(benchmark::State& state) {
  ionlog::DbfTable table;
  table.Open(Table().path(), ionlog::OpenMode::kReadOnly);
  for (auto _ : state) {
    size_t bytes = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      for (const ionlog::GridColumn& column : ionlog::kGridColumns) {
        // Adding up the lengths gives the loop a result that depends on every field read, which
        // DoNotOptimize then keeps alive.
        bytes += table.GetFieldText(column.field).size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WalkByName)->Unit(benchmark::kMillisecond);

void BM_CopyGridText(benchmark::State& state) {
  ionlog::DbfTable table;
  table.Open(Table().path(), ionlog::OpenMode::kReadOnly);
  const std::vector<ionlog::ExportColumn> columns = ionlog::DesignColumns(true);
  const std::string out = Table().File("copy.txt");
  const bool write = state.range(0) == kWriteFile;
  size_t size = 0;
  for (auto _ : state) {
    const std::optional<std::string> text = ionlog::CopyGridText(columns, table);
    if (write) ionlog::WriteWorkbookFile(out, *text);
    size = text->size();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  // The size is that of the last pass; the table does not change between passes, so it stands for
  // each of them.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["text_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_CopyGridText)->ArgName("write")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GridToSpreadsheetXml(benchmark::State& state) {
  ionlog::DbfTable table;
  table.Open(Table().path(), ionlog::OpenMode::kReadOnly);
  const std::vector<ionlog::ExportColumn> columns = ionlog::DesignColumns(true);
  const std::string out = Table().File("workbook.xls");
  const int64_t mode = state.range(0);
  size_t size = 0;
  size_t capacity = 0;
  int64_t peak_growth_kb = 0;
  for (auto _ : state) {
    // Reading and resetting the memory figures goes through /proc, so the clock is stopped around
    // it.
    state.PauseTiming();
    ResetPeakRss();
    // Taken after the reset, this is the level the peak is measured from: 50,000 kB before and a
    // peak of 170,000 kB count as a growth of 120,000 kB.
    const int64_t before_kb = StatusKb("VmRSS");
    state.ResumeTiming();
    if (mode == kStreamToFile) {
      ionlog::WriteSpreadsheetXmlFile(out, columns, table);
      size = std::filesystem::file_size(out);
      // Streaming leaves no text in memory to measure, so capacity_per_size comes out as 1 for
      // this mode.
      capacity = size;
    } else {
      const std::string xml = ionlog::GridToSpreadsheetXml(columns, table);
      if (mode == kWriteFile) {
        ionlog::WriteWorkbookFile(out, xml);
      } else if (mode == kWritePlain) {
        ionlog::File file = ionlog::File::Open(out, ionlog::FileAccess::kReadWrite,
                                               ionlog::FileCreation::kOpenOrCreate);
        // Opening keeps what an earlier pass wrote, so the file is emptied first; otherwise a
        // shorter text would leave the old tail behind it.
        file.Truncate(0);
        benchmark::DoNotOptimize(file.Write(xml));
      }
      size = xml.size();
      capacity = xml.capacity();
    }
    state.PauseTiming();
    // The string is already freed here, but VmHWM still holds the highest level reached while it
    // existed. The largest growth of all passes is kept.
    peak_growth_kb = std::max(peak_growth_kb, StatusKb("VmHWM") - before_kb);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["capacity_per_size"] = static_cast<double>(capacity) / static_cast<double>(size);
  // The growth is in units of 1024 bytes and the size in bytes: 120,000 kB for a file of
  // 60,000,000 bytes gives about 2.05.
  state.counters["peak_rss_growth_per_size"] =
      static_cast<double>(peak_growth_kb) * 1024.0 / static_cast<double>(size);
}
BENCHMARK(BM_GridToSpreadsheetXml)
    ->ArgName("write")
    ->Arg(kBuildOnly)
    ->Unit(benchmark::kMillisecond);
// Registered apart from the build-only case because Iterations applies to a whole registration:
// the modes that write a file run exactly three passes, while the library chooses the number for
// the other.
BENCHMARK(BM_GridToSpreadsheetXml)
    ->ArgName("write")
    ->Arg(kWriteFile)
    ->Arg(kWritePlain)
    ->Arg(kStreamToFile)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
