#include "mirror/mirror_status_text.h"

namespace ionlog {

std::string MirrorStatusText(const MirrorStatus& status) {
  std::string text = status.connected ? "БД: подключено" : "БД: нет связи";
  if (!status.connected && status.last_error.empty()) text = "БД: подключение…";
  if (status.waiting > 0) text += ", ждут отправки: " + std::to_string(status.waiting);
  if (status.comparing) text += ", сверка таблицы";
  if (!status.last_error.empty()) text += " — " + status.last_error;
  return text;
}

}  // namespace ionlog
