/*
 * Turns seconds into a calendar date and time of day.
 */
#include "chart/ui/plot_time.h"

#include <QDateTime>
#include <cmath>

namespace ionlog {

QString MomentText(double seconds) {
  constexpr qint64 kSecondsPerDay = 86400;
  const qint64 whole = static_cast<qint64>(std::floor(seconds));
  // Division truncates toward zero, so negatives need the shift: -1 gives day -1 and second 86399,
  // 31.12.99 23:59:59.
  const qint64 days = whole >= 0 ? whole / kSecondsPerDay : (whole + 1) / kSecondsPerDay - 1;
  const qint64 of_day = whole - days * kSecondsPerDay;
  const QDateTime moment(QDate(2000, 1, 1).addDays(days),
                         QTime(0, 0).addSecs(static_cast<int>(of_day)));
  return moment.toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
}

}  // namespace ionlog
