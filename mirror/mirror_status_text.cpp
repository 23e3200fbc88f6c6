/*
 * Builds the mirror's Russian status lines from a MirrorStatus, adding a part only when its
 * counter, flag or error text gives it something to say.
 */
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

std::string MirrorDeliveryText(const MirrorStatus& status) {
  std::string text = "БД: отправлено " + std::to_string(status.sent);
  if (status.delayed_rows > 0) {
    const auto ms = [](std::chrono::microseconds delay) {
      // Adding 500 before the division rounds to the nearest millisecond: 1499 µs gives 1 and 1500
      // µs gives 2.
      return std::to_string((delay.count() + 500) / 1000) + " мс";
    };
    text += ", задержка до сервера: средняя " + ms(status.delay_total / status.delayed_rows) +
            ", наибольшая " + ms(status.delay_longest);
  }
  return text;
}

}  // namespace ionlog
