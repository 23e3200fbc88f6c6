#pragma once

// The moments of the reading series (seconds from 2000-01-01 00:00:00 on the clock that wrote
// them) as texts. The plots draw the seconds themselves on their time axes.

#include <QString>

namespace ionlog {

// The text of a moment as a point's description shows it: "05.03.09 14:00:03".
QString MomentText(double seconds);

}  // namespace ionlog
