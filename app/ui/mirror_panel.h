#pragma once

// The mirror in the main window: started at the first showing when INI.ini names a database in
// its section "Mirror", it follows the log table and shows its state in a panel of the status
// bar of its own (connected, rows waiting, the last error). Without that section it makes no
// panel, no thread and no connection. A build without the mirror never starts it.

#include <memory>
#include <string>

#include "app/mirror_settings.h"
#include "log/table/log_table.h"

class QComboBox;
class QLabel;
class QStatusBar;

namespace ionlog {

class MirrorPanel {
 public:
  // `ports`: the port list; its selected port goes with the rows as their origin.
  MirrorPanel(QStatusBar* bar, QComboBox* ports, LogTable* log);
  ~MirrorPanel();
  MirrorPanel(const MirrorPanel&) = delete;
  MirrorPanel& operator=(const MirrorPanel&) = delete;

  // Once per run; does nothing when `settings` names no database.
  void Start(const MirrorSettings& settings);
  // The same with the section "Mirror" of the settings file at `path`.
  void StartFromSettingsFile(const std::string& path);

 private:
  struct Running;
  void Show(const std::string& text);

  QStatusBar* bar_;
  QComboBox* ports_;
  LogTable* log_;
  QLabel* label_ = nullptr;
  std::unique_ptr<Running> running_;
};

}  // namespace ionlog
