/*
 * Turns ticks and readings into a report when silence begins or ends.
 */
#include "device/acquisition/meter_silence.h"

namespace ionlog {

MeterSilence::Change MeterSilence::Tick() {
  if (silent_) return Change::kNone;
  // Ticks 1 to 3 compare 0, 1 and 2; the fourth compares 3 and falls through.
  if (ticks_++ < kSilentTicks) return Change::kNone;
  silent_ = true;
  return Change::kBegan;
}

MeterSilence::Change MeterSilence::Reading(const std::string& time) {
  last_reading_time_ = time;
  ticks_ = 0;
  if (!silent_) return Change::kNone;
  silent_ = false;
  return Change::kEnded;
}

void MeterSilence::Reset() { *this = MeterSilence(); }

}  // namespace ionlog
