#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ionlog {

// The name of the stored value that holds the path of the table opened last.
inline constexpr std::string_view kDbSettingName = "DB";

// Where the log table hands the path of the table opened last (stored value `DB`).
class LogSettingsSink {
 public:
  virtual ~LogSettingsSink() = default;
  virtual void SetStoredValue(const std::string& name, const std::string& value) = 0;
};

// Keeps the stored values in memory (until the settings file takes them over, and in tests).
class MemorySettings : public LogSettingsSink {
 public:
  void SetStoredValue(const std::string& name, const std::string& value) override {
    values_[name] = value;
  }
  // The stored value, or "" when none was stored.
  std::string StoredValue(const std::string& name) const {
    auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace ionlog
