// How often the long walks of Save and Copy report their progress, which is how soon they can
// be stopped: for each export of a log table of 2,000,000 readings (or --records=N), the time
// of the whole export, the number of progress reports and the worst gap between two of them
// (counting from the start and up to the return), with the point of the walk where it fell. A
// stop asked for at any moment is seen at the next report, so the worst gap bounds the time
// from a click on Cancel to the end of the work.
//   bench_export_progress [--records=N] [--only=xlsx|xls|csv|dbf|copy]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbf/dbf_copy.h"
#include "dbf/dbf_table.h"
#include "log/export/csv_export.h"
#include "log/export/grid_export.h"
#include "log/export/xlsx_export.h"
#include "log/table/log_schema.h"
#include "platform/progress.h"

namespace ionlog {
namespace {

using Clock = std::chrono::steady_clock;

void MakeTable(const std::string& path, int64_t records) {
  DbfTable::Create(path, 3, 0, LogFieldDefs());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  for (int64_t i = 0; i < records; ++i) {
    table.Append();
    table.SetField(kFieldN, i % 99999 + 1);
    table.SetField(kFieldNdev, int64_t{12345});
    table.SetField(kFieldMode, i % 45 + 1);
    table.SetField(kFieldChan, i % 5 + 1);
    table.SetField(kFieldUnit, std::string("мг/л"));
    table.SetField(kFieldIon, std::string("Ca²⁺"));
    table.SetField(kFieldValue, std::to_string(i % 1000) + ".25");
    table.SetField(kFieldT, std::string("22.50 °C"));
    table.SetField(kFieldDevTime, std::string("14:05:09"));
    table.SetField(kFieldDevDate, std::string("28.02.09"));
    table.SetField(kFieldTime, std::string("14:05:10"));
    table.SetField(kFieldDate, std::string("28.02.09"));
    table.SetField(kFieldNote,
                   i % 10 == 0 ? std::string("pH < 7 & T > 20") : std::string(kDefaultNote));
    table.Post();
  }
  table.Flush();
  table.Close();
}

// Times one export through its progress callback: the worst gap between two reports of the
// walk (from the start, up to its last report short of the total), the last step (from there to
// the report of the total: the end of the file, its flush to the disk and for the .xlsx the
// packing) and what follows the total (the rename).
void Measure(const char* name, const std::function<void(const ProgressCallback&)>& run) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  auto ms = [](Clock::duration d) { return duration_cast<microseconds>(d).count() / 1e3; };
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  Clock::duration worst{};
  Clock::duration last_step{};
  int64_t worst_after = 0;  // the records reported before the worst gap
  int64_t last_done = 0;
  int64_t reports = 0;
  bool monotone = true;
  int64_t final_total = -1;
  int64_t totals = 0;
  const ProgressCallback progress = [&](int64_t done, int64_t total) {
    const Clock::time_point now = Clock::now();
    if (done == total) {
      last_step = now - last;
      ++totals;
    } else if (now - last > worst) {
      worst = now - last;
      worst_after = last_done;
    }
    monotone = monotone && done >= last_done;
    last = now;
    last_done = done;
    final_total = total;
    ++reports;
    return true;
  };
  run(progress);
  const Clock::time_point end = Clock::now();
  std::printf(
      "%-5s %7.3f s %5lld reports; worst gap while walking %6.2f ms (after %lld of %lld); "
      "last step %8.2f ms; after the total %6.2f ms%s\n",
      name, ms(end - start) / 1e3, static_cast<long long>(reports), ms(worst),
      static_cast<long long>(worst_after), static_cast<long long>(final_total), ms(last_step),
      ms(end - last), monotone && totals == 1 && last_done == final_total ? "" : " (BAD REPORTS)");
  std::fflush(stdout);
}

int Main(int argc, char** argv) {
  int64_t records = 2000000;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) {
      records = std::stoll(argv[i] + 10);
    } else if (std::strncmp(argv[i], "--only=", 7) == 0) {
      only = argv[i] + 7;
    } else {
      std::fprintf(stderr, "usage: %s [--records=N] [--only=xlsx|xls|csv|dbf|copy]\n", argv[0]);
      return 2;
    }
  }
  std::string pattern =
      (std::filesystem::temp_directory_path() / "export_progress_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string dir = pattern;
  const std::string table_path = dir + "/log.dbf";
  MakeTable(table_path, records);
  std::printf("%lld readings\n", static_cast<long long>(records));
  DbfTable table;
  table.Open(table_path, OpenMode::kReadOnly);
  const std::vector<ExportColumn> columns = DesignColumns(false);
  auto wanted = [&](const char* name) { return only.empty() || only == name; };
  if (wanted("xlsx")) {
    Measure("xlsx", [&](const ProgressCallback& p) {
      WriteXlsxWorkbook(dir + "/out.xlsx", columns, table, p);
    });
  }
  if (wanted("xls")) {
    Measure("xls", [&](const ProgressCallback& p) {
      WriteSpreadsheetXmlFile(dir + "/out.xls", columns, table, p);
    });
  }
  if (wanted("csv")) {
    Measure("csv",
            [&](const ProgressCallback& p) { WriteCsvFile(dir + "/out.csv", columns, table, p); });
  }
  if (wanted("dbf")) {
    Measure("dbf", [&](const ProgressCallback& p) { CopyTableFile(table, dir + "/copy.dbf", p); });
  }
  if (wanted("copy")) {
    // The text grows as the Copy button's QByteArray does: by realloc, which moves a large
    // block by remapping its pages rather than copying them.
    Measure("copy", [&](const ProgressCallback& p) {
      char* text = nullptr;
      size_t size = 0;
      size_t capacity = 0;
      WriteCopyGridText(
          columns, table,
          [&](std::string_view piece) {
            if (size + piece.size() > capacity) {
              capacity = std::max(capacity * 2, size + piece.size());
              char* grown = static_cast<char*>(std::realloc(text, capacity));
              if (grown == nullptr) throw std::bad_alloc();
              text = grown;
            }
            std::memcpy(text + size, piece.data(), piece.size());
            size += piece.size();
          },
          p);
      std::free(text);
    });
  }
  table.Close();
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}

}  // namespace
}  // namespace ionlog

int main(int argc, char** argv) { return ionlog::Main(argc, argv); }
