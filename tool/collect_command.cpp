// collect: unattended logging of the meter into a log table, with the program's own worker
// (command 1) and log table code. The main thread plays the GUI thread: it pumps the worker's
// hand-over and gives the timer ticks.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "device/clock.h"
#include "device/ion_rs_thread.h"
#include "device/reading_interval.h"
#include "device/serial_port_names.h"
#include "device/simulated_meter.h"
#include "log/log_table.h"
#include "platform/interrupt.h"
#include "platform/local_time.h"
#include "platform/parse.h"
#include "platform/path.h"
#include "tool/commands.h"
#include "tool/mirror_hooks.h"
#include "tool/worker_session.h"

namespace ionlog::tool {
namespace {

constexpr const char* kUsage =
    "collect [--port NAME] [--interval SECONDS] [--count N] [--virtual-time] [--mirror SERVICE] "
    "[--mirror-wait SECONDS] TABLE";

int Usage() {
  std::fprintf(stderr, "usage: ionlog-tool %s\n", kUsage);
  return kExitUsage;
}

struct Options {
  std::optional<std::string> port;
  int interval = kMinReadingIntervalSeconds;
  long long count = 0;  // 0: until a signal
  bool virtual_time = false;
  std::string mirror;    // libpq service of the database the readings are copied to
  int mirror_wait = 30;  // seconds to wait at the end for readings still on their way
  std::string table;
};

std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  bool have_table = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--port" && has_value) {
      options.port = args[++i];
    } else if (arg == "--interval" && has_value) {
      const auto seconds = ParseWholeNumber(args[++i]);
      if (!seconds || *seconds < kMinReadingIntervalSeconds ||
          *seconds > kMaxReadingIntervalSeconds)
        return std::nullopt;
      options.interval = static_cast<int>(*seconds);
    } else if (arg == "--count" && has_value) {
      const auto count = ParseWholeNumber(args[++i]);
      if (!count || *count < 1) return std::nullopt;
      options.count = *count;
    } else if (arg == "--mirror" && has_value && options.mirror.empty()) {
      options.mirror = args[++i];
      if (options.mirror.empty()) return std::nullopt;
    } else if (arg == "--mirror-wait" && has_value) {
      const auto seconds = ParseWholeNumber(args[++i], 86400);
      if (!seconds || *seconds < 0) return std::nullopt;
      options.mirror_wait = static_cast<int>(*seconds);
    } else if (arg == "--virtual-time") {
      options.virtual_time = true;
    } else if (!arg.starts_with("--") && !have_table) {
      options.table = arg;
      have_table = true;
    } else {
      return std::nullopt;
    }
  }
  if (!have_table) return std::nullopt;
  if (options.virtual_time && options.port != kSimulatedPortName) return std::nullopt;
  return options;
}

// The window's part, played on the main thread: records go to the table and to stdout, messages
// to stderr.
class CollectWindow final : public ToolWindow {
 public:
  CollectWindow(LogTable& table, long long count) : table_(table), count_(count) {}

  void set_worker(TIonRSThread* worker) { worker_ = worker; }
  bool ended() const { return ended_count() > 0; }

  void AppendLogRecord(const RecordValues& values) override {
    table_.AppendLogRecord(values);
    PutLine(table_.ReadRecordTexts(table_.RecNo()));
    if (count_ > 0 && ++appended_ >= count_ && worker_ != nullptr) worker_->Stop();
  }

 private:
  LogTable& table_;
  const long long count_;
  long long appended_ = 0;
  TIonRSThread* worker_ = nullptr;
};

// The computer's clock as the virtual time has moved it on since the start.
LocalDateTime VirtualLocalTime(std::chrono::system_clock::time_point start,
                               Clock::Duration elapsed) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      start + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed));
  return ToLocalDateTime(seconds);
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
  const std::optional<Options> parsed = ParseOptions(args);
  if (!parsed) return Usage();
  const Options& options = *parsed;

  std::string port_name;
  if (options.port) {
    port_name = *options.port;
  } else {
    const std::vector<std::string> ports = OrderPortNames(ListSerialPortNames());
    if (!ports.empty()) port_name = ports.front();
  }

  LogTable table("", nullptr);
  std::unique_ptr<CollectMirror> mirror;
  try {
    if (!options.mirror.empty()) mirror = StartCollectMirror(options.mirror, table, port_name);
    if (std::filesystem::exists(PathFromUtf8(options.table))) {
      table.OpenLogTable(options.table);
    } else {
      table.CreateLogTable(options.table);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kExitFailure;
  }

  WorkerSession session(options.virtual_time);
  Clock& clock = session.clock();
  QueuedHandOver& gui = session.gui();
  const auto start_time = VirtualStartTime(options.virtual_time);
  const Clock::TimePoint start = clock.Now();

  CollectWindow window(table, options.count);
  WorkerEnvironment environment = session.Environment(window);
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
      worker.reset();
      table.CloseLogTable();
      return kExitFailure;
    }
    window.set_worker(worker.get());

    const Clock::Duration interval = std::chrono::seconds(options.interval);
    Clock::TimePoint next_tick = start + interval;
    while (!window.ended()) {
      if (options.virtual_time) {
        gui.PumpUntil([&] { return window.ended() || worker->IsSuspended(); });
        if (window.ended()) break;
        // Ticks that came while the worker was busy were dropped.
        while (next_tick <= clock.Now()) next_tick += interval;
        session.Advance(next_tick - clock.Now());
        worker->Wake();
        next_tick += interval;
      } else if (!gui.PumpUntil([&] { return window.ended(); }, next_tick)) {
        worker->Wake();  // dropped unless the worker waits for it
        next_tick += interval;
      }
    }
    interrupts.reset();
    worker.reset();
    status = ReportWorkerError(window.error());
  }
  try {
    table.CloseLogTable();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = kExitFailure;
  }
  // The readings are in the table whatever the server does: the exit status is the logging's.
  if (mirror) mirror->Finish(options.mirror_wait);
  return status;
}

}  // namespace ionlog::tool
