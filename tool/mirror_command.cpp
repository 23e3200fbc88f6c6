// The tool's PostgreSQL mirror: `mirror TABLE --service NAME` sends what the server lacks of a
// table (a backfill that can be repeated: records already there with the same content are left
// alone), and collect --mirror follows its table into the server.
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbf_table.h"
#include "mirror/log_mirror.h"
#include "mirror/mirror.h"
#include "mirror/mirror_audit.h"
#include "mirror/mirror_schema.h"
#include "mirror/mirror_status_text.h"
#include "mirror/mirror_store.h"
#include "platform/error.h"
#include "platform/host_name.h"
#include "tool/commands.h"
#include "tool/mirror_hooks.h"

namespace ionlog::tool {
namespace {

constexpr const char* kUsage = "mirror TABLE --service NAME | --connection CONNINFO";
constexpr const char* kApplicationName = "ionlog-tool";

// TABLE and the database, or nothing and the reason.
std::optional<std::pair<std::string, MirrorTarget>> ParseArgs(const std::vector<std::string>& args,
                                                              std::string& reason) {
  std::optional<std::string> table;
  MirrorTarget target;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--service" || arg == "--connection") {
      // Both options share this branch through a reference to the field they fill. An empty field
      // means the option has not been given yet, and the duplicate check and the final either-or
      // check both depend on that.
      std::string& value = arg == "--service" ? target.service : target.connection;
      if (!has_value) {
        reason = MissingValue(arg);
        return std::nullopt;
      }
      if (!value.empty()) {
        reason = GivenTwice(arg);
        return std::nullopt;
      }
      // The next argument is taken whatever it looks like, so a value may itself begin with two
      // dashes. Advancing i here keeps the loop from reading it again as TABLE or an option.
      value = args[++i];
      // An empty value must be refused here: stored silently, it would look like an option never
      // given, and a second --service would then pass as the first.
      if (value.empty()) {
        reason = arg + ": the value is empty";
        return std::nullopt;
      }
    } else if (arg.starts_with("--")) {
      reason = UnknownOption(arg);
      return std::nullopt;
    } else if (table) {
      reason = UnexpectedArgument(arg);
      return std::nullopt;
    } else {
      table = arg;
    }
  }
  if (!table) {
    reason = MissingArgument("TABLE");
    return std::nullopt;
  }
  // Equal emptiness covers both wrong cases at once: neither option given (true == true) or both
  // given (false == false). Exactly one filled field gets past this line.
  if (target.service.empty() == target.connection.empty()) {
    reason = target.service.empty() ? "--service or --connection is missing"
                                    : "--service and --connection cannot be given together";
    return std::nullopt;
  }
  return std::make_pair(*table, target);
}

class ToolCollectMirror final : public CollectMirror {
 public:
  // Only a service name is accepted here, so the connection field of the target stays empty. The
  // callback captures this, which ties it to the object's address and lifetime.
  ToolCollectMirror(const std::string& service, LogTable& table, const std::string& port)
      : mirror_(MirrorTarget{service, ""}, Options(), [this] { Report(); }),
        follower_(table, mirror_, ComputerName()) {
    follower_.set_port(port);
  }

  bool Finish(int seconds) override {
    const bool idle = mirror_.WaitUntilIdle(std::chrono::seconds(seconds));
    const MirrorStatus status = mirror_.Status();
    PrintErr("%s\n%s\n", MirrorStatusText(status).c_str(), MirrorDeliveryText(status).c_str());
    // Being idle is not enough for success: rows may still be waiting or the last attempt may have
    // left an error. With idle true, waiting 0 and an error text present, the result is still
    // false.
    if (idle && status.waiting == 0 && status.last_error.empty()) return true;
    PrintErr(
        "В базу данных отправлено не всё; остальное будет отправлено из таблицы при "
        "следующем запуске или командой mirror\n");
    return false;
  }

 private:
  static MirrorOptions Options() {
    MirrorOptions options;
    options.application_name = kApplicationName;
    return options;
  }

  // Called on any thread: one line whenever the link comes up or goes down or the error
  // changes, not for every reading.
  void Report() {
    // The status is fetched before the lock, so report_mutex_ is not held during the call into
    // mirror_. The lock covers comparing, storing and printing, which keeps two threads from both
    // announcing the same change.
    const MirrorStatus status = mirror_.Status();
    std::lock_guard lock(report_mutex_);
    // Until the first report reported_ is empty, so the first call prints whatever the state is.
    if (reported_ && reported_->connected == status.connected &&
        reported_->last_error == status.last_error)
      return;
    reported_ = status;
    PrintErr("%s\n", MirrorStatusText(status).c_str());
  }

  // The order of these members matters. The mirror's callback uses the mutex and reported_ from
  // other threads, so they are constructed before mirror_ and destroyed after it; follower_ is
  // built on mirror_ and goes first.
  std::mutex report_mutex_;
  std::optional<MirrorStatus> reported_;
  Mirror mirror_;
  LogMirror follower_;
};

}  // namespace

bool MirrorBuilt() { return true; }

std::unique_ptr<CollectMirror> StartCollectMirror(const std::string& service, LogTable& table,
                                                  const std::string& port) {
  return std::make_unique<ToolCollectMirror>(service, table, port);
}

int RunMirror(const std::vector<std::string>& args) {
  std::string reason;
  const auto parsed = ParseArgs(args, reason);
  if (!parsed) return UsageError(reason, {kUsage});
  const auto& [path, target] = *parsed;
  try {
    MirrorOrigin origin;
    {
      // The table object lives only in this block, long enough to derive the origin. It is gone
      // before the connection is made, and the sync below works from the path.
      DbfTable table;
      OpenTableToRead(table, path, TableUse::kLogTable);
      origin = MakeMirrorOrigin(table, ComputerName(), "");
    }
    PgConnection connection(target, kApplicationName);
    EnsureMirrorSchema(connection);
    const TableSyncCounts counts = SyncMirrorTable(connection, origin, path, 500);
    PutLine({"records", std::to_string(counts.records)});
    PutLine({"sent", std::to_string(counts.sent)});
    // A journaled table's trail goes along; a table without a journal prints what it did before.
    if (const auto journal = ReadMirrorJournalOrigin(path, ComputerName())) {
      const JournalSyncCounts entries = SyncMirrorJournal(connection, *journal, 500);
      PutLine({"audit-entries", std::to_string(entries.entries)});
      PutLine({"audit-sent", std::to_string(entries.sent)});
    }
  } catch (const std::exception& error) {
    // Connection, schema and sync errors arrive here as well as table errors. Counts already
    // printed stay on standard output, so a journal failure can follow a complete records and sent
    // pair.
    return ReportTableFailure(path, error);
  }
  return kExitOk;
}

}  // namespace ionlog::tool
