#pragma once

// A log table followed by a mirror, as the program and collect --mirror set them up, and the
// readings the mirror's tests log into it.

#include <chrono>
#include <string>

#include "device/protocol/record_values.h"
#include "log/table/log_table.h"
#include "mirror/log_mirror.h"
#include "mirror/mirror.h"

namespace ionlog::testing {

inline RecordValues Reading(int i) {
  RecordValues values;
  values.ndev = 4021;
  values.mode = 3;
  values.chan = 1 + i % 5;
  values.unit = "мВ";
  values.ion = "Na";
  values.value = std::to_string(100 + i) + ",5";
  values.t = "22.5 °C";
  values.dev_time = "10:00:00";
  values.dev_date = "16.12.26";
  values.time = "10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60);
  values.date = "16.12.26";
  return values;
}

inline MirrorOptions QuickRetry() {
  MirrorOptions options;
  options.first_retry = std::chrono::milliseconds(20);
  options.longest_retry = std::chrono::milliseconds(200);
  return options;
}

struct MirroredLog {
  MirroredLog(const MirrorTarget& target, const std::string& computer,
              MirrorOptions options = QuickRetry())
      : mirror(target, options), follower(log, mirror, computer) {}

  LogTable log{"", nullptr};
  Mirror mirror;
  LogMirror follower;
};

}  // namespace ionlog::testing
