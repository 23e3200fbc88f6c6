// Table layer benchmarks on a log-schema table of 200,000 records: walking and reading every
// field, durable appends (fdatasync per record), the log table's append without and with its
// audit journal, opening and listing a journal of as many readings, checking a table against its
// journal, and copying the whole table.
//
// Extra modes for bench/compare_dbfread.sh:
//   bench_dbf_bench --make-table=PATH [--records=N]   write a log-schema table and exit
//   bench_dbf_bench --walk=PATH                       walk + read once, print seconds and peak RSS
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_table.h"
#include "device/protocol/record_values.h"
#include "log/audit/audit_journal.h"
#include "log/audit/audit_record.h"
#include "log/audit/audit_trail.h"
#include "log/audit/audit_verify.h"
#include "log/table/log_table.h"

namespace {

using ionlog::DbfTable;
using ionlog::FieldDef;
using ionlog::FieldKind;
using ionlog::OpenMode;

constexpr int64_t kRecords = 200000;
constexpr std::string_view kNames[] = {"N", "NDEV",     "MODE",     "CHAN", "UNIT", "ION", "VALUE",
                                       "T", "DEV_TIME", "DEV_DATE", "TIME", "DATE", "NOTE"};

std::vector<FieldDef> LogSchema() {
  std::vector<FieldDef> fields;
  for (const char* name : {"N", "NDEV", "MODE", "CHAN"}) {
    fields.push_back({name, FieldKind::kNumber, 5, {}});
  }
  for (const char* name : {"UNIT", "ION", "VALUE", "T"}) {
    fields.push_back({name, FieldKind::kText, 25, {}});
  }
  for (const char* name : {"DEV_TIME", "DEV_DATE", "TIME", "DATE"}) {
    fields.push_back({name, FieldKind::kText, 8, {}});
  }
  fields.push_back({"NOTE", FieldKind::kText, 255, {}});
  return fields;
}

void AppendReading(DbfTable& table, int64_t number) {
  table.Append();
  table.SetField("N", number);
  table.SetField("NDEV", int64_t{4021});
  table.SetField("MODE", int64_t{7});
  table.SetField("CHAN", int64_t{1});
  table.SetField("UNIT", std::string("мг/л"));
  table.SetField("ION", std::string("NO3"));
  table.SetField("VALUE", std::string("12.345"));
  table.SetField("T", std::string("23.4"));
  table.SetField("DEV_TIME", std::string("14:07:09"));
  table.SetField("DEV_DATE", std::string("05.03.09"));
  table.SetField("TIME", std::string("14:07:10"));
  table.SetField("DATE", std::string("05.03.09"));
  table.SetField("NOTE", std::string("Здесь можно оставить пояснения"));
  table.Post();
}

void MakeTable(const std::string& path, int64_t records) {
  DbfTable::Create(path, 3, 0, LogSchema());
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  table.set_sync_each_post(false);
  for (int64_t i = 1; i <= records; ++i) AppendReading(table, i % 100000);
  // Every tenth record deleted, as after some editing.
  for (int64_t i = 10; i <= records; i += 10) {
    table.GoTo(i);
    table.Delete();
  }
  table.Close();
}

// Walks the active records and reads every field by name; returns a checksum of the reads.
size_t WalkAndRead(const std::string& path) {
  DbfTable table;
  table.Open(path, OpenMode::kExclusive);
  size_t sum = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    for (std::string_view name : kNames) {
      const ionlog::FieldValue value = table.GetField(name);
      sum += value.index();
    }
  }
  return sum;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dbf_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TempFolder* folder = nullptr;

const std::string& BigTable() {
  static const std::string path = [] {
    const std::string file = folder->File("big.dbf");
    MakeTable(file, kRecords);
    return file;
  }();
  return path;
}

void BM_OpenWalkReadEveryField(benchmark::State& state) {
  const std::string& path = BigTable();
  for (auto _ : state) benchmark::DoNotOptimize(WalkAndRead(path));
  state.SetItemsProcessed(state.iterations() * kRecords * 9 / 10);
}
BENCHMARK(BM_OpenWalkReadEveryField)->Unit(benchmark::kMillisecond);

void BM_AppendWithFlush(benchmark::State& state) {
  constexpr int kAppends = 10000;
  const std::string path = folder->File("append.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    DbfTable::Create(path, 3, 0, LogSchema());
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    state.ResumeTiming();
    for (int i = 1; i <= kAppends; ++i) AppendReading(table, i);
    table.Close();
  }
  state.counters["per_append"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kAppends),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendWithFlush)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The append the program makes for a reading (AppendLogRecord: the record, the header's count,
// fdatasync), without (0) and with (1) the audit trail, whose entry costs a digest of the
// record, a hash of the chain and a second write with its own fdatasync.
void BM_LogAppend(benchmark::State& state) {
  constexpr int kAppends = 2000;
  const bool audited = state.range(0) != 0;
  const std::string path = folder->File(audited ? "audited.dbf" : "plain.dbf");
  ionlog::RecordValues values;
  values.ndev = 1234;
  values.mode = 1;
  values.chan = 1;
  values.unit = "pH";
  values.ion = "H⁺";
  values.value = "7.01";
  values.t = "21.95 °C";
  values.time = "12:00:00";
  values.date = "17.12.26";
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ignored;
    std::filesystem::remove(ionlog::AuditJournalPath(path), ignored);
    ionlog::LogTable log("", nullptr);
    log.SetAuditSettings({audited, {"bench", "bench", "bench 0"}, nullptr});
    log.CreateLogTable(path);
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) log.AppendLogRecord(values);
    state.PauseTiming();
    log.CloseLogTable();
    state.ResumeTiming();
  }
  state.counters["per_append"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kAppends),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LogAppend)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A journal of the table's 200,000 readings (the whole record's texts in each entry, as the
// program writes them) with 100 edits among them, written once.
const std::string& BigJournal() {
  static std::string table;
  if (table.empty()) {
    table = folder->File("journaled.dbf");
    ionlog::AuditJournal journal;
    journal.Open(table, {"bench", "bench", "bench 0"}, nullptr);
    for (int64_t record = 1; record <= kRecords; ++record) {
      ionlog::AuditDetails details = {{"record", std::to_string(record)},
                                      {"sha256", std::string(64, 'a')}};
      for (std::string_view name : kNames) details.emplace_back(name, "12.345");
      journal.Write(ionlog::audit_kind::kAppend, std::move(details), false);
      if (record % (kRecords / 100) == 0) {
        journal.Write(ionlog::audit_kind::kEdit,
                      {{"record", std::to_string(record)}, {"field", "VALUE"}, {"old", "12.345"},
                       {"new", "12.346"}, {"sha256", std::string(64, 'b')}},
                      false);
      }
    }
    journal.Flush();
  }
  return table;
}

// Opening the journal of a table for writing: read back whole for its last hash, and the
// changes it records kept for the grid's marks (AuditHistory).
void BM_AuditJournalOpen(benchmark::State& state) {
  const std::string& table = BigJournal();
  for (auto _ : state) {
    ionlog::AuditJournal journal;
    journal.Open(table, {"bench", "bench", "bench 0"}, nullptr);
    benchmark::DoNotOptimize(journal.history().EditsOf(kRecords, "VALUE"));
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AuditJournalOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// "История изменений" reading the same journal for its list (AuditTrail: every line's kind and
// record noted, the entries parsed again only when shown).
void BM_AuditTrailRead(benchmark::State& state) {
  const std::string journal = ionlog::AuditJournalPath(BigJournal());
  for (auto _ : state) benchmark::DoNotOptimize(ionlog::AuditTrail::Read(journal));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AuditTrailRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// A table of 200,000 readings (every tenth deleted) whose journal begins with them, as when the
// trail is turned on for a table that has records, written once.
const std::string& JournaledTable() {
  static std::string path;
  if (path.empty()) {
    path = folder->File("checked.dbf");
    MakeTable(path, kRecords);
    DbfTable table;
    table.Open(path, OpenMode::kExclusive);
    ionlog::AuditJournal journal;
    journal.Open(path, {"bench", "bench", "bench 0"}, nullptr);
    ionlog::JournalExistingRecords(journal, table);
  }
  return path;
}

// `ionlog-tool audit --verify`, and the window's check of a journaled table it opens: the
// journal's chain, and the table against the journal replayed (a block of the journal at a time,
// each record's digest kept).
void BM_AuditVerify(benchmark::State& state) {
  const std::string& path = JournaledTable();
  for (auto _ : state) benchmark::DoNotOptimize(ionlog::VerifyAuditTrail(path));
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AuditVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyWholeTable(benchmark::State& state) {
  const std::string& path = BigTable();
  const std::string target = folder->File("copy.dbf");
  DbfTable source;
  source.Open(path, OpenMode::kExclusive);
  for (auto _ : state) DbfTable::Copy(source, target);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CopyWholeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

bool TakeOption(const char* arg, const char* name, std::string* value) {
  const size_t length = std::strlen(name);
  if (std::strncmp(arg, name, length) != 0) return false;
  *value = arg + length;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string make_path, walk_path, records_text;
  for (int i = 1; i < argc; ++i) {
    TakeOption(argv[i], "--make-table=", &make_path) ||
        TakeOption(argv[i], "--walk=", &walk_path) ||
        TakeOption(argv[i], "--records=", &records_text);
  }
  try {
    if (!make_path.empty()) {
      MakeTable(make_path, records_text.empty() ? kRecords : std::stoll(records_text));
      return 0;
    }
    if (!walk_path.empty()) {
      const auto start = std::chrono::steady_clock::now();
      const size_t sum = WalkAndRead(walk_path);
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      struct rusage usage {};
      getrusage(RUSAGE_SELF, &usage);
      std::printf("%.4f s, peak RSS %ld KiB (checksum %zu)\n", seconds.count(), usage.ru_maxrss,
                  sum);
      return 0;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  TempFolder temp;
  folder = &temp;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
