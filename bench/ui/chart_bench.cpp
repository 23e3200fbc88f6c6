// The chart window over large log tables: opening it (the series read from the table, decimated
// to the plots' width and set on the charts), one appended reading while it is open, the redraw
// that follows, and the memory the series take per reading.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/ui/bench_tables.h"
#include "chart/ui/chart_window.h"
#include "device/protocol/record_values.h"
#include "log/series/reading_series.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "widgets/dialogs.h"

namespace ionlog {
namespace {

// A log table of `records` readings, made once per size: two channels, each in pH and in mV,
// one reading a second, a slow wave with a spike now and then.
std::string SampleTable(int64_t records) {
  return BenchTable(
      QStringLiteral("chart%1.dbf").arg(records), records, [](DbfTable& table, int64_t n) {
        char text[32];
        const int64_t chan = 1 + n % 2;
        const bool ph = (n / 2) % 2 == 0;
        const int64_t second = n;
        const int64_t day = 1 + second / 86400 % 28;
        table.SetField(kFieldN, n);
        table.SetField(kFieldChan, chan);
        table.SetField(kFieldUnit, std::string(ph ? "pH" : "mV"));
        const double wave = std::sin(static_cast<double>(n) / 5000.0);
        const double value = (ph ? 7 + wave : -100 + 50 * wave) + (n % 99991 == 0 ? 5 : 0);
        std::snprintf(text, sizeof text, "%.3f", value);
        table.SetField(kFieldValue, std::string(text));
        table.SetField(kFieldT, std::string("22,40 °C"));
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(second / 3600 % 24),
                      static_cast<int>(second / 60 % 60), static_cast<int>(second % 60));
        table.SetField(kFieldTime, std::string(text));
        std::snprintf(text, sizeof text, "%02d.03.24", static_cast<int>(day));
        table.SetField(kFieldDate, std::string(text));
      });
}

// Opening the chart of an open table: the series built in one walk of the table, every line
// decimated to 1000 columns and set on its plot, the statistics table filled.
void BM_OpenChart(benchmark::State& state) {
  LogTable table("", nullptr);
  table.OpenLogTable(SampleTable(state.range(0)));
  QtDialogs dialogs;
  std::size_t drawn = 0;
  for (auto _ : state) {
    ChartWindow window(table, &dialogs);
    state.PauseTiming();
    drawn = window.series().series().size();
    state.ResumeTiming();
  }
  state.counters["series"] = static_cast<double>(drawn);
  table.CloseLogTable();
}
// The processor time of every thread: the series' table walk reads ahead on a thread of its own.
BENCHMARK(BM_OpenChart)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

// What the user waits for: the same opening, then the window shown at its first size and
// painted (its plots laid out at their real width, and the lines drawn for it).
void BM_OpenChartShown(benchmark::State& state) {
  LogTable table("", nullptr);
  table.OpenLogTable(SampleTable(state.range(0)));
  QtDialogs dialogs;
  for (auto _ : state) {
    ChartWindow window(table, &dialogs);
    window.show();
    QApplication::processEvents();
    window.repaint();
    state.PauseTiming();
    window.close();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  table.CloseLogTable();
}
BENCHMARK(BM_OpenChartShown)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime();

// What the chart's series follower does for one appended record of a table of 200,000
// readings: it reads the record's fields and extends its series (the window itself only marks a
// redraw as due). Each record is new (the follower reads a record once): it is added to a copy
// of the table behind the log's back, outside the timing.
void BM_FollowerAppend(benchmark::State& state) {
  const std::string path = BenchFolder().filePath(QStringLiteral("follow.dbf")).toStdString();
  std::remove(path.c_str());
  if (!QFile::copy(QString::fromStdString(SampleTable(200000)), QString::fromStdString(path))) {
    state.SkipWithError("cannot copy the sample table");
    return;
  }
  LogTable table("", nullptr);
  table.OpenLogTable(path);
  LogSeriesFollower follower(table);
  DbfTable& file = table.table();
  file.set_sync_each_post(false);
  const int64_t last = file.RecordCount();
  const std::vector<FieldValue> record = file.ReadRecord(last);
  for (auto _ : state) {
    state.PauseTiming();
    file.Append();
    for (std::size_t field = 0; field < record.size(); ++field) {
      file.SetField(static_cast<int>(field), record[field]);
    }
    file.Post();
    state.ResumeTiming();
    follower.LogRecordAppended(file.RecordCount());
  }
  state.counters["points"] = static_cast<double>(follower.series().series()[0].points.size());
  table.CloseLogTable();
  std::remove(path.c_str());
}
BENCHMARK(BM_FollowerAppend)->Unit(benchmark::kMicrosecond);

// A redraw from scratch: every series summed up, every line decimated and the charts set again
// (what each redraw did before the window kept its decimation and statistics between redraws).
void BM_Redraw(benchmark::State& state) {
  LogTable table("", nullptr);
  table.OpenLogTable(SampleTable(state.range(0)));
  QtDialogs dialogs;
  ChartWindow window(table, &dialogs);
  for (auto _ : state) window.RedrawFromScratch();
  table.CloseLogTable();
}
BENCHMARK(BM_Redraw)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond);

// What one reading appended while the chart is open costs the GUI thread: the log table's
// append (written and flushed to the file), the series follower's notice, and the window's
// redraw with its statistics, shown and painted. BM_AppendWithoutChart is the same append with
// no chart open, for comparison.
// With `selected` records selected in the grid (every tenth from the first on) when the chart
// is open.
void AppendReadings(benchmark::State& state, bool chart_open, int64_t selected = 0) {
  // A copy of the sample table, so that the appends do not grow the one the others read.
  const std::string source = SampleTable(state.range(0));
  const std::string path = BenchFolder().filePath(QStringLiteral("append.dbf")).toStdString();
  std::remove(path.c_str());
  if (!QFile::copy(QString::fromStdString(source), QString::fromStdString(path))) {
    state.SkipWithError("cannot copy the sample table");
    return;
  }
  LogTable table("", nullptr);
  table.OpenLogTable(path);
  QtDialogs dialogs;
  std::unique_ptr<ChartWindow> window;
  if (chart_open) {
    window = std::make_unique<ChartWindow>(table, &dialogs);
    std::vector<int64_t> recnos;
    for (int64_t i = 0; i < selected; ++i) recnos.push_back(1 + 10 * i);
    window->SetSelectedRecords(std::move(recnos));
    window->show();
    QApplication::processEvents();
  }
  RecordValues values;
  values.chan = 1;
  values.unit = "pH";
  values.ion = "H+";
  values.t = "22,40 °C";
  values.date = "28.03.24";
  int64_t second = 0;
  for (auto _ : state) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 7 + std::sin(static_cast<double>(second) / 50.0));
    values.value = text;
    std::snprintf(text, sizeof text, "23:%02d:%02d", static_cast<int>(second / 60 % 60),
                  static_cast<int>(second % 60));
    values.time = text;
    ++second;
    table.AppendLogRecord(values);
    if (window) {
      window->RedrawNow();
      window->repaint();
    }
  }
  window.reset();
  table.CloseLogTable();
  std::remove(path.c_str());
}

void BM_AppendWithChart(benchmark::State& state) { AppendReadings(state, true); }
BENCHMARK(BM_AppendWithChart)
    ->Arg(200000)
    ->Arg(2000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// The same with 10,000 records selected in the grid: their statistics and marks stay as they
// are while readings arrive.
void BM_AppendWithChartSelection(benchmark::State& state) { AppendReadings(state, true, 10000); }
BENCHMARK(BM_AppendWithChartSelection)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_AppendWithoutChart(benchmark::State& state) { AppendReadings(state, false); }
BENCHMARK(BM_AppendWithoutChart)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(50);

// The series' walk of a table alone, read in one run with the file read ahead (parts 1) or in
// runs side by side (parts 2).
void BM_SeriesWalk(benchmark::State& state) {
  DbfTable table;
  table.Open(SampleTable(state.range(0)), OpenMode::kReadOnly);
  const auto parts = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReadingSeriesSet::FromTable(table, SeriesClock::kComputer, parts));
  }
}
BENCHMARK(BM_SeriesWalk)
    ->Args({2000000, 1})
    ->Args({2000000, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();

// The heap the series of a table take, per reading.
void BM_SeriesMemory(benchmark::State& state) {
  DbfTable table;
  table.Open(SampleTable(state.range(0)), OpenMode::kReadOnly);
  double per_reading = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto set = std::make_unique<ReadingSeriesSet>(ReadingSeriesSet::FromTable(table));
    const std::size_t after = mallinfo2().uordblks;
    per_reading = static_cast<double>(after - before) / static_cast<double>(state.range(0));
    benchmark::DoNotOptimize(set);
  }
  state.counters["bytes_per_reading"] = per_reading;
}
BENCHMARK(BM_SeriesMemory)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ionlog
