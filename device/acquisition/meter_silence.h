#pragma once

// Whether a measuring run hears from its meter. An exchange that brings no accepted reply fails
// without a word and the worker simply tries again at the next tick, so a meter that is switched
// off, or a port without a meter, would look like a run that logs. Whoever gives the ticks (the
// main window, ionlog-tool collect) counts them here and tells the operator when the meter has
// gone silent and when it answers again.

#include <optional>
#include <string>

namespace ionlog {

class MeterSilence {
 public:
  // Ticks of the reading interval without an accepted reading that make the meter silent. A meter
  // that answers gives a reading on every tick, so its run never gets near this.
  static constexpr int kSilentTicks = 3;

  enum class Change {
    kNone,
    kBegan,  // this tick made the meter silent
    kEnded,  // this reading ended a silence
  };

  // One tick of the reading interval while the measuring worker lives, whether it woke the worker
  // or found it busy (a meter that keeps the worker busy is as silent as one that is asked
  // nothing). A tick's reading comes within its interval, so a tick tells whether the ticks
  // before it got theirs: kBegan once, on the tick that follows kSilentTicks ticks since the last
  // accepted reading (or since the start), none of which brought one.
  Change Tick();
  // An accepted reading, logged at `time`: the computer's clock of its record (TIME). kEnded when
  // the meter was silent.
  Change Reading(const std::string& time);
  // A new run: no reading yet and not silent.
  void Reset();

  bool silent() const { return silent_; }
  // The TIME of the last accepted reading of this run; nothing before the first one.
  const std::optional<std::string>& last_reading_time() const { return last_reading_time_; }

 private:
  int ticks_ = 0;  // since the last accepted reading or the start
  bool silent_ = false;
  std::optional<std::string> last_reading_time_;
};

}  // namespace ionlog
