#pragma once

// The interval between two readings that the operator may set, in whole seconds.

namespace ionlog {

inline constexpr int kMinReadingIntervalSeconds = 3;
inline constexpr int kMaxReadingIntervalSeconds = 3600;

}  // namespace ionlog
