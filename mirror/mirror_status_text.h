#pragma once

#include <string>

#include "mirror/mirror.h"

namespace ionlog {

// The mirror's state in one line for the status bar and the tool, e.g.
// "БД: подключено, ждут отправки: 3" or "БД: нет связи, ждут отправки: 12 — <reason>".
std::string MirrorStatusText(const MirrorStatus& status);

}  // namespace ionlog
