#pragma once

#include <string>

#include "app/settings_store.h"
#include "log/table/log_settings_sink.h"

namespace ionlog {

// Lets the log table record `DB` in the window's settings store, so that the path of each table
// opened reaches "INI.ini" when the window closes.
class IniSettingsSink : public LogSettingsSink {
 public:
  explicit IniSettingsSink(IniPropStorage* store) : store_(store) {}

  void SetStoredValue(const std::string& name, const std::string& value) override {
    store_->SetStoredValue(name, value);
  }

 private:
  IniPropStorage* store_;
};

}  // namespace ionlog
