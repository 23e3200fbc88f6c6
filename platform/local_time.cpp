#include "platform/local_time.h"

namespace ionlog {

LocalDateTime ToLocalDateTime(std::time_t moment) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &moment);
#else
  localtime_r(&moment, &local);
#endif
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocalDateTime CurrentLocalDateTime() { return ToLocalDateTime(std::time(nullptr)); }

}  // namespace ionlog
