// collect: unattended logging of the meter into a log table, with the program's own worker
// (command 1) and log table code. The main thread plays the GUI thread: it pumps the worker's
// hand-over and gives the timer ticks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/port_list.h"
#include "dbf/dbf_code_page.h"
#include "platform/clock.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/acquisition/meter_silence.h"
#include "device/acquisition/reading_interval.h"
#include "device/transport/serial_port_names.h"
#include "device/transport/simulated_meter.h"
#include "log/export/chunked_text.h"
#include "log/export/json_lines.h"
#include "log/table/log_table.h"
#include "platform/interrupt.h"
#include "platform/local_time.h"
#include "platform/parse.h"
#include "platform/path.h"
#include "log/audit/audit_journal.h"
#include "tool/commands.h"
#include "tool/mirror_hooks.h"
#include "tool/worker_session.h"

namespace ionlog::tool {
namespace {

constexpr const char* kUsage =
    "collect [--port NAME] [--interval SECONDS] [--count N] [--json] [--virtual-time] "
    "[--audit] [--mirror SERVICE] [--mirror-wait SECONDS] TABLE";

struct Options {
  std::optional<std::string> port;
  int interval = kMinReadingIntervalSeconds;
  long long count = 0;  // 0: until a signal
  bool virtual_time = false;
  bool json = false;     // JSON Lines instead of tab-separated texts
  bool audit = false;    // journal every change of the table
  std::string mirror;    // libpq service of the database the readings are copied to
  int mirror_wait = 30;  // seconds to wait at the end for readings still on their way
  std::string table;
};

// The options, or nothing and the reason on a wrong command line.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& reason) {
  Options options;
  bool have_table = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    const bool takes_value = arg == "--port" || arg == "--interval" || arg == "--count" ||
                             arg == "--mirror" || arg == "--mirror-wait";
    if (takes_value && !has_value) {
      reason = MissingValue(arg);
      return std::nullopt;
    }
    if (arg == "--port") {
      options.port = args[++i];
    } else if (arg == "--interval") {
      const auto seconds = ParseNumberArgument(arg, args[++i], kMinReadingIntervalSeconds,
                                               kMaxReadingIntervalSeconds, reason);
      if (!seconds) return std::nullopt;
      options.interval = static_cast<int>(*seconds);
    } else if (arg == "--count") {
      const auto count = ParseNumberArgument(arg, args[++i], 1, INT64_MAX, reason);
      if (!count) return std::nullopt;
      options.count = *count;
    } else if (arg == "--mirror") {
      if (!options.mirror.empty()) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      options.mirror = args[++i];
      if (options.mirror.empty()) {
        reason = "--mirror: the service name is empty";
        return std::nullopt;
      }
    } else if (arg == "--mirror-wait") {
      const auto seconds = ParseNumberArgument(arg, args[++i], 0, 86400, reason);
      if (!seconds) return std::nullopt;
      options.mirror_wait = static_cast<int>(*seconds);
    } else if (arg == "--virtual-time") {
      options.virtual_time = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--audit") {
      options.audit = true;
    } else if (arg.starts_with("--")) {
      reason = UnknownOption(arg);
      return std::nullopt;
    } else if (have_table) {
      reason = UnexpectedArgument(arg);
      return std::nullopt;
    } else {
      options.table = arg;
      have_table = true;
    }
  }
  if (!have_table) {
    reason = MissingArgument("TABLE");
    return std::nullopt;
  }
  if (options.virtual_time && options.port != kSimulatedPortName) {
    reason = "--virtual-time: only with --port SIM";
    return std::nullopt;
  }
  return options;
}

// The measuring worker's reports, taken on the main thread: readings go to the table and to
// stdout, the failures to stderr, and so does a meter's silence, once when it begins and once
// when the meter answers again.
class CollectEvents final : public ToolEvents {
 public:
  CollectEvents(LogTable& table, long long count, bool json, std::string port_name)
      : table_(table), count_(count), json_(json), port_name_(std::move(port_name)) {}

  void set_worker(TIonRSThread* worker) { worker_ = worker; }
  bool ended() const { return ended_count() > 0; }

  // A tick of the interval, whether it wakes the worker or finds it busy.
  void Tick() {
    if (silence_.Tick() != MeterSilence::Change::kBegan) return;
    const std::optional<std::string>& last = silence_.last_reading_time();
    PrintErr("no reply from the meter on %s%s%s\n", port_name_.c_str(), last ? " since " : "",
             last ? last->c_str() : "");
  }

  void OnReading(const RecordValues& values) override {
    table_.AppendLogRecord(values);
    if (json_) {
      if (!json_writer_) json_writer_.emplace(table_.table());
      json_writer_->AppendRecord(json_line_, table_.table().CurrentRecordBytes());
      json_line_.Flush();
    } else {
      // Written at once, without a buffer: a script reading a pipe or a file sees each reading
      // when it is logged (a killed tool would never print what a buffer held).
      PutLine(table_.ReadRecordTexts(table_.RecNo()));
    }
    if (silence_.Reading(values.time) == MeterSilence::Change::kEnded) {
      PrintErr("the meter on %s answers again\n", port_name_.c_str());
    }
    if (count_ > 0 && ++appended_ >= count_ && worker_ != nullptr) worker_->Stop();
  }

 private:
  LogTable& table_;
  const long long count_;
  const bool json_;
  const std::string port_name_;
  MeterSilence silence_;
  long long appended_ = 0;
  TIonRSThread* worker_ = nullptr;
  std::optional<JsonLinesWriter> json_writer_;
  const TextSink to_stdout_ = [](std::string_view line) { WriteOut(line); };
  ChunkedText json_line_{to_stdout_};
};

// The computer's clock as the virtual time has moved it on since the start.
LocalDateTime VirtualLocalTime(std::chrono::system_clock::time_point start,
                               Clock::Duration elapsed) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      start + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed));
  return ToLocalDateTime(seconds);
}

// With virtual time a test may hold each tick until it has read the reading before it: with its
// hook IONLOG_VIRTUAL_TICK_GATE set, every tick waits for one byte on standard input (none once
// the input has ended).
bool TicksWaitForInput(bool virtual_time) {
  return virtual_time && std::getenv("IONLOG_VIRTUAL_TICK_GATE") != nullptr;
}

// The computer's clock at the start; with virtual time a test may pin it through its hook
// IONLOG_VIRTUAL_START (seconds since 1970), so that two runs write the same records.
std::chrono::system_clock::time_point VirtualStartTime(bool virtual_time) {
  const char* pinned = virtual_time ? std::getenv("IONLOG_VIRTUAL_START") : nullptr;
  if (pinned != nullptr) {
    if (const auto seconds = ParseWholeNumber(pinned)) {
      return std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
    }
  }
  return std::chrono::system_clock::now();
}

}  // namespace

int RunCollect(const std::vector<std::string>& args) {
  std::string reason;
  const std::optional<Options> parsed = ParseOptions(args, reason);
  if (!parsed) return UsageError(reason, {kUsage});
  const Options& options = *parsed;

  std::string port_name;
  if (options.port) {
    port_name = *options.port;
  } else {
    const std::vector<std::string> ports = OrderPortNames(ListSerialPortNames());
    if (!ports.empty()) port_name = ports.front();
  }

  LogTable table("", nullptr);
  table.SetAuditSettings({options.audit, ToolAuditIdentity(), nullptr});
  std::unique_ptr<CollectMirror> mirror;
  // A table made for this run (with its code page file) goes again when the run cannot start;
  // files that were there stay.
  std::vector<std::filesystem::path> created;
  try {
    if (!options.mirror.empty()) mirror = StartCollectMirror(options.mirror, table, port_name);
    const std::filesystem::path path = PathFromUtf8(options.table);
    if (std::filesystem::exists(path)) {
      table.OpenLogTable(options.table);
    } else {
      const std::filesystem::path code_page = PathFromUtf8(CodePagePath(options.table));
      const bool code_page_existed = std::filesystem::exists(code_page);
      table.CreateLogTable(options.table);
      created.push_back(path);
      if (!code_page_existed) created.push_back(code_page);
    }
  } catch (const std::exception& error) {
    // A table of other fields is refused untouched: no reading, journal or header written.
    return ReportTableFailure(options.table, error);
  }

  WorkerSession session(options.virtual_time);
  Clock& clock = session.clock();
  QueuedHandOver& gui = session.gui();
  const auto start_time = VirtualStartTime(options.virtual_time);
  const Clock::TimePoint start = clock.Now();
  bool tick_gate = TicksWaitForInput(options.virtual_time);

  CollectEvents events(table, options.count, options.json, port_name);
  WorkerEnvironment environment = session.Environment(events);
  if (options.virtual_time) {
    environment.now = [&] { return VirtualLocalTime(start_time, clock.Now() - start); };
  }

  int status = kExitOk;
  {
    std::unique_ptr<TIonRSThread> worker;
    // Ctrl+C and a termination request stop the worker from the main thread; the watcher is
    // made before the worker, whose thread inherits the arrangement.
    const std::function<void()> stop = [&worker] {
      if (worker) worker->Stop();
    };
    std::optional<InterruptWatcher> interrupts;
    interrupts.emplace([&gui, stop] { gui.Post(stop); });
    worker = std::make_unique<TIonRSThread>(true, kCommandMeasure, port_name, 9600, environment);
    if (!worker->Started()) {
      // The worker has said why ("Error 10.12", or the line that could not be set up).
      worker.reset();
      table.CloseLogTable();
      for (const std::filesystem::path& file : created) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
      }
      return kExitFailure;
    }
    events.set_worker(worker.get());
    try {
      table.NoteLoggingStarted(port_name);
    } catch (const std::exception& error) {
      worker.reset();
      interrupts.reset();
      status = ReportFailure(error);
    }

    const Clock::Duration interval = std::chrono::seconds(options.interval);
    Clock::TimePoint next_tick = start + interval;
    while (worker && !events.ended()) {
      if (options.virtual_time) {
        gui.PumpUntil([&] { return events.ended() || worker->IsSuspended(); });
        if (events.ended()) break;
        if (tick_gate && std::getchar() == EOF) tick_gate = false;
        // Ticks that came while the worker was busy were dropped; they count all the same.
        while (next_tick <= clock.Now()) {
          events.Tick();
          next_tick += interval;
        }
        session.Advance(next_tick - clock.Now());
        events.Tick();
        worker->Wake();
        next_tick += interval;
      } else if (!gui.PumpUntil([&] { return events.ended(); }, next_tick)) {
        events.Tick();
        worker->Wake();  // dropped unless the worker waits for it
        next_tick += interval;
      }
    }
    interrupts.reset();
    if (worker) {
      worker.reset();
      status = ReportWorkerError(events.error());
    }
  }
  try {
    if (table.IsOpen()) table.NoteLoggingStopped(port_name);
    table.CloseLogTable();
  } catch (const std::exception& error) {
    status = ReportFailure(error);
  }
  // The readings are in the table whatever the server does: the exit status is the logging's.
  if (mirror) mirror->Finish(options.mirror_wait);
  return status;
}

}  // namespace ionlog::tool
