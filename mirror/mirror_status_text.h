#pragma once

#include <string>

#include "mirror/mirror.h"

namespace ionlog {

// The mirror's state in one line for the status bar and the tool, e.g.
// "БД: подключено, ждут отправки: 3" or "БД: нет связи, ждут отправки: 12 — <reason>".
std::string MirrorStatusText(const MirrorStatus& status);

// What has been sent and how long the rows took to reach the server, e.g.
// "БД: отправлено 120, задержка до сервера: средняя 4 мс, наибольшая 35 мс".
std::string MirrorDeliveryText(const MirrorStatus& status);

}  // namespace ionlog
