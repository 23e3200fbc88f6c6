#pragma once

// The moments of the reading series (seconds from 2000-01-01 00:00:00 on the clock that wrote
// them) as the milliseconds a Qt date-time axis shows in local time, and back.

#include <QDateTime>
#include <QtGlobal>

namespace ionlog {

qint64 AxisMsOfSeconds(double seconds);
double SecondsOfAxisMs(qint64 ms);
// The text of a moment as a point's description shows it: "05.03.09 14:00:03".
QString MomentText(double seconds);

}  // namespace ionlog
