// meter info / meter set: the meter's set-up read (command 2) and changed (commands 3, 4, 5) with
// the program's own worker, the way the mode dialog does it. The main thread plays the GUI thread
// and the dialog: while the command 2 worker waits for the "dialog", the changes are sent by
// workers of their own over the port the command 2 worker opened.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/frame.h"
#include "device/acquisition/ion_rs_thread.h"
#include "device/protocol/mode_dialog_content.h"
#include "device/protocol/name_tables.h"
#include "device/transport/simulated_meter.h"
#include "platform/parse.h"
#include "tool/commands.h"
#include "tool/worker_session.h"

namespace ionlog::tool {
namespace {

constexpr char kInfoUsage[] = "meter info --port NAME [--virtual-time]";
constexpr char kSetUsage[] =
    "meter set --port NAME [--mode POS] [--unit CODE] [--channel N] [--virtual-time]";

// The baud rate the worker is given; the line always runs at 9600 baud.
constexpr std::int32_t kBaudRate = 9600;

// One change sent while the dialog is shown: a command 3 to 5 and its parameter byte.
struct Change {
  std::uint8_t command = 0;
  std::uint8_t parameter = 0;
};

struct Options {
  std::string port;
  bool virtual_time = false;
  std::vector<Change> changes;  // in the order mode, unit, channel
};

// The set options: name, command, and the range of values a meter can take.
struct ChangeOption {
  const char* name;
  std::uint8_t command;
  int min;
  int max;
};
constexpr ChangeOption kChangeOptions[] = {
    {"--mode", kCommandSelectMode, 0, static_cast<int>(kConfigurationMaxModeCount) - 1},
    {"--unit", kCommandSelectUnit, 0, static_cast<int>(kUnitCount) - 1},
    {"--channel", kCommandSelectChannel, 1, 5},
};

// The options, or nothing and the reason on a wrong command line.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, bool allow_changes,
                                    std::string& reason) {
  Options options;
  bool have_port = false;
  std::optional<std::uint8_t> values[std::size(kChangeOptions)];
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--virtual-time") {
      if (options.virtual_time) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      options.virtual_time = true;
      continue;
    }
    if (arg == "--port") {
      if (have_port) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      if (!has_value) {
        reason = MissingValue(arg);
        return std::nullopt;
      }
      options.port = args[++i];
      have_port = true;
      continue;
    }
    bool known = false;
    for (std::size_t k = 0; k < std::size(kChangeOptions) && allow_changes; ++k) {
      const ChangeOption& option = kChangeOptions[k];
      if (arg != option.name) continue;
      if (values[k]) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      if (!has_value) {
        reason = MissingValue(arg);
        return std::nullopt;
      }
      const auto number = ParseNumberArgument(arg, args[++i], option.min, option.max, reason);
      if (!number) return std::nullopt;
      values[k] = static_cast<std::uint8_t>(*number);
      known = true;
    }
    if (!known) {
      reason = arg.starts_with("-") ? UnknownOption(arg) : UnexpectedArgument(arg);
      return std::nullopt;
    }
  }
  if (!have_port) {
    reason = "--port is missing";
    return std::nullopt;
  }
  if (options.virtual_time && options.port != kSimulatedPortName) {
    reason = "--virtual-time: only with --port SIM";
    return std::nullopt;
  }
  for (std::size_t k = 0; k < std::size(kChangeOptions); ++k) {
    if (values[k]) options.changes.push_back({kChangeOptions[k].command, *values[k]});
  }
  if (allow_changes && options.changes.empty()) {
    reason = "nothing to set: give --mode, --unit or --channel";
    return std::nullopt;
  }
  return options;
}

// The mode dialog as the tool plays it, on the main thread: it keeps the set-up of the last
// accepted configuration reply, and while the command 2 worker waits for the "dialog" it sends the
// changes one worker at a time.
class MeterEvents final : public ToolEvents {
 public:
  MeterEvents(WorkerSession& session, const Options& options)
      : session_(session), options_(options) {}

  void OnConfiguration(const std::vector<std::uint8_t>& body) override {
    setup_ = DecodeConfiguration(body);
    ++fills_;
  }
  void OnNoConfiguration(std::uint32_t command, NoConfigurationReason reason) override {
    reasons_[command] = reason;
  }
  // The command 2 worker, and with it the port it opened, is held here while the changes go out,
  // as the program's modal mode dialog holds it. Like that dialog's loop, this one is nested in
  // the held report: it runs the posted reports of the change workers (their configurations)
  // while their synchronized ones wait until it has returned.
  void OnConfigurationDelivered(std::uint32_t command) override {
    if (command != kCommandReadConfiguration) return;
    for (const Change& change : options_.changes) {
      const int fills_before = fills_;
      WorkerEnvironment environment = session_.Environment(*this);
      environment.parameter = change.parameter;
      // Made here, on the main thread, as the dialog's lists make them; each ends only after the
      // dialog has closed, so the port stays open for the next change.
      workers_.push_back(std::make_unique<TIonRSThread>(false, change.command, options_.port,
                                                        kBaudRate, environment));
      // A worker that gives up releases the port before anything else.
      session_.gui().PumpUntil([&] { return fills_ > fills_before || !session_.port().Exists(); });
      if (fills_ == fills_before) {
        change_failed_ = change.command;
        return;
      }
    }
  }

  const std::optional<MeterSetup>& setup() const { return setup_; }
  // Why the worker of a command gave up without a set-up, as it reported it.
  std::optional<NoConfigurationReason> reason(std::uint8_t command) const {
    return reasons_[command];
  }
  // The command of the change the meter did not take, or 0.
  std::uint8_t change_failed() const { return change_failed_; }
  std::size_t worker_count() const { return workers_.size(); }
  // Joins the workers; only once every one of them has ended.
  void ForgetWorkers() { workers_.clear(); }

 private:
  WorkerSession& session_;
  const Options& options_;
  int fills_ = 0;
  std::optional<MeterSetup> setup_;
  std::uint8_t change_failed_ = 0;
  std::optional<NoConfigurationReason> reasons_[kLastCommand + 1];
  std::vector<std::unique_ptr<TIonRSThread>> workers_;
};

// Why there is no set-up: what the worker reported, or both reasons when it reported none.
std::string NoConfigurationText(std::optional<NoConfigurationReason> reason) {
  const std::string no_answer =
      "no answer within " + std::to_string(TIonRSThread::kPassLimit + 1) + " passes";
  const std::string out_of_range = "a mode count, mode position or channel out of range";
  if (!reason) return no_answer + ", or " + out_of_range;
  return *reason == NoConfigurationReason::kNoReply ? no_answer : out_of_range;
}

void PrintSetup(const MeterSetup& setup) {
  PrintOut("factory number: %u\n", setup.factory_number);
  PrintOut("modes (position, mode):\n");
  for (std::size_t position = 0; position < setup.modes.size(); ++position) {
    PrintOut("%3zu %s\n", position, ModeEntryText(setup.modes[position]).c_str());
  }
  PrintOut("mode: %u %s\n", unsigned{setup.mode_position},
           ModeEntryText(setup.modes[setup.mode_position]).c_str());
  PrintOut("unit: %u %s\n", unsigned{setup.unit}, UnitText(setup.unit).c_str());
  PrintOut("channel: %u\n", unsigned{setup.channel});
}

const char* CommandName(std::uint8_t command) {
  switch (command) {
    case kCommandSelectMode:
      return "mode";
    case kCommandSelectUnit:
      return "unit";
    default:
      return "channel";
  }
}

// What the meter kept of the changes asked for, one line each: the set-up it reports after them
// shows every part it did not take (a unit its mode does not offer, a mode position past its
// list). Empty when it took them all.
std::vector<std::string> RefusedChanges(const Options& options, const MeterSetup& setup) {
  std::vector<std::string> lines;
  for (const Change& change : options.changes) {
    const unsigned asked = change.parameter;
    switch (change.command) {
      case kCommandSelectMode: {
        if (setup.mode_position == asked) break;
        const std::uint8_t kept = setup.modes[setup.mode_position];
        std::string name = ModeText(kept);
        name.erase(0, name.find_first_not_of(' '));  // some names start with a blank
        std::string line = "the meter kept mode position " + std::to_string(setup.mode_position) +
                           " (mode " + std::to_string(kept) + ", " + name + "); ";
        line += asked >= setup.modes.size()
                    ? "position " + std::to_string(asked) + " is not in its list of " +
                          std::to_string(setup.modes.size()) + " modes"
                    : "it did not take position " + std::to_string(asked);
        lines.push_back(line);
        break;
      }
      case kCommandSelectUnit: {
        if (setup.unit == asked) break;
        const std::vector<std::uint8_t> offered = UnitGroup(setup.unit);
        const bool is_offered = std::find(offered.begin(), offered.end(), asked) != offered.end();
        lines.push_back("the meter kept unit " + std::to_string(setup.unit) + " (" +
                        UnitText(setup.unit) + "); " +
                        (is_offered
                             ? "it did not take unit " + std::to_string(asked)
                             : "unit " + std::to_string(asked) + " is not offered in this mode"));
        break;
      }
      default:
        if (setup.channel == asked) break;
        lines.push_back("the meter kept channel " + std::to_string(setup.channel) +
                        "; it did not take channel " + std::to_string(asked));
        break;
    }
  }
  return lines;
}

int RunMeterWorkers(const Options& options) {
  WorkerSession session(options.virtual_time);
  MeterEvents events(session, options);
  auto reader = std::make_unique<TIonRSThread>(false, kCommandReadConfiguration, options.port,
                                               kBaudRate, session.Environment(events));
  if (!reader->Started()) {
    // The worker has said why ("Error 10.12", or the line that could not be set up).
    if (events.port_not_opened()) {
      PrintErr("cannot open the port %s\n", options.port.c_str());
    }
    return kExitFailure;
  }
  session.gui().PumpUntil(
      [&] { return events.ended_count() == 1 + static_cast<int>(events.worker_count()); });
  reader.reset();
  events.ForgetWorkers();

  if (ReportWorkerError(events.error()) != kExitOk) return kExitFailure;
  if (!events.setup()) {
    PrintErr("no configuration from the meter on %s: %s\n", options.port.c_str(),
             NoConfigurationText(events.reason(kCommandReadConfiguration)).c_str());
    return kExitFailure;
  }
  if (events.change_failed() != 0) {
    PrintErr("no configuration from the meter on %s after the change of the %s: %s\n",
             options.port.c_str(), CommandName(events.change_failed()),
             NoConfigurationText(events.reason(events.change_failed())).c_str());
    return kExitFailure;
  }
  PrintSetup(*events.setup());
  // A change the meter refused is a failure: a script must not take the set-up for the one asked.
  const std::vector<std::string> refused = RefusedChanges(options, *events.setup());
  for (const std::string& line : refused) PrintErr("%s\n", line.c_str());
  return refused.empty() ? kExitOk : kExitFailure;
}

}  // namespace

int RunMeter(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("info or set is missing", {kInfoUsage, kSetUsage});
  const bool set = args.front() == "set";
  if (!set && args.front() != "info") {
    return UsageError("unknown meter command " + args.front(), {kInfoUsage, kSetUsage});
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  std::string reason;
  const std::optional<Options> options = ParseOptions(rest, set, reason);
  if (!options) return UsageError(reason, {set ? kSetUsage : kInfoUsage});
  return RunMeterWorkers(*options);
}

}  // namespace ionlog::tool
