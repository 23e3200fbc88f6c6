// Opening a log table in the grid model and appending a reading while it is shown, for a small
// and a large table. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "bench/ui/bench_tables.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"

namespace ionlog {
namespace {

constexpr int kVisibleRows = 30;

RecordValues Reading() {
  RecordValues values;
  values.ndev = 1203;
  values.mode = 1;
  values.chan = 1;
  values.unit = "pH";
  values.ion = " H⁺";
  values.value = "6,86";
  values.t = "22,4";
  values.dev_time = "14:07:07";
  values.dev_date = "05.03.24";
  values.time = "14:07:09";
  values.date = "05.03.24";
  return values;
}

// A log table of `records` readings, made once per size.
std::string SampleTable(int64_t records) {
  return BenchTable(QStringLiteral("log%1.dbf").arg(records), records,
                    [v = Reading()](DbfTable& table, int64_t n) {
                      table.SetField(kFieldN, n % 100000);
                      table.SetField(kFieldNdev, int64_t{v.ndev});
                      table.SetField(kFieldUnit, v.unit);
                      table.SetField(kFieldIon, v.ion);
                      table.SetField(kFieldValue, *v.value);
                      table.SetField(kFieldTime, v.time);
                      table.SetField(kFieldDate, v.date);
                      table.SetField(kFieldNote, std::string(kDefaultNote));
                    });
}

void ReadVisibleRows(const LogTableModel& model) {
  const int rows = std::min(kVisibleRows, model.rowCount());
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < kGridColumnCount; ++column) {
      benchmark::DoNotOptimize(model.data(model.index(row, column)));
    }
  }
}

// Open + model reset + the texts of the first rows the grid paints.
void BM_OpenInModel(benchmark::State& state) {
  const std::string path = SampleTable(state.range(0));
  LogTable table("", nullptr);
  LogTableModel model(&table);
  int rows = 0;
  for (auto _ : state) {
    table.OpenLogTable(path);
    ReadVisibleRows(model);
    state.PauseTiming();
    rows = model.rowCount();
    table.CloseLogTable();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_OpenInModel)->Arg(10)->Arg(200000)->Unit(benchmark::kMillisecond);

// A copy of the sample table of `records` readings, open and shown in a 1072 x 500 grid.
struct ShownTable {
  ShownTable(int64_t records, const QString& name) {
    const std::string source = SampleTable(records);
    const std::string path = BenchFolder().filePath(name).toStdString();
    QFile::remove(QString::fromStdString(path));
    QFile::copy(QString::fromStdString(source), QString::fromStdString(path));
    grid.resize(1072, 500);
    grid.show();
    table.OpenLogTable(path);
    QApplication::processEvents();
  }
  ~ShownTable() { table.CloseLogTable(); }

  LogTable table{"", nullptr};
  LogTableModel model{&table};
  LogGrid grid{&model};
};

// One reading appended to a shown grid: numbering, append, post with fdatasync, one row
// inserted and the grid repainted.
void BM_AppendShown(benchmark::State& state) {
  ShownTable shown(state.range(0), QStringLiteral("append%1.dbf").arg(state.range(0)));
  const RecordValues reading = Reading();
  for (auto _ : state) {
    shown.table.AppendLogRecord(reading);
    shown.grid.viewport()->repaint();
  }
}
BENCHMARK(BM_AppendShown)->Arg(10)->Arg(200000)->Unit(benchmark::kMicrosecond);

// The parts of one shown append, apart: `flush` 1 posts with fdatasync, 0 without; `paint` 0
// paints nothing, 1 repaints the grid's whole viewport, 2 lets the event loop paint what the
// append invalidated (the new row, the selection and the scroll), as the running program does.
void BM_AppendParts(benchmark::State& state) {
  ShownTable shown(200000, QStringLiteral("parts.dbf"));
  shown.table.table().set_sync_each_post(state.range(0) != 0);
  const RecordValues reading = Reading();
  for (auto _ : state) {
    shown.table.AppendLogRecord(reading);
    if (state.range(1) == 1) shown.grid.viewport()->repaint();
    // What a running program does after the append: paint whatever the append invalidated.
    if (state.range(1) == 2) QApplication::processEvents();
  }
}
BENCHMARK(BM_AppendParts)
    ->ArgNames({"flush", "paint"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ionlog
