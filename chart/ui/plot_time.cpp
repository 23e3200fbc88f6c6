#include "chart/ui/plot_time.h"

#include <cmath>

namespace ionlog {
namespace {

constexpr qint64 kSecondsPerDay = 86400;

const QDate& Epoch() {
  static const QDate epoch(2000, 1, 1);
  return epoch;
}

QDateTime WallClock(double seconds) {
  const qint64 whole = static_cast<qint64>(std::floor(seconds));
  const qint64 days = whole >= 0 ? whole / kSecondsPerDay : (whole + 1) / kSecondsPerDay - 1;
  const qint64 of_day = whole - days * kSecondsPerDay;
  return QDateTime(Epoch().addDays(days), QTime(0, 0).addSecs(static_cast<int>(of_day)));
}

}  // namespace

qint64 AxisMsOfSeconds(double seconds) {
  const double fraction = seconds - std::floor(seconds);
  return WallClock(seconds).toMSecsSinceEpoch() +
         static_cast<qint64>(std::llround(fraction * 1000));
}

double SecondsOfAxisMs(qint64 ms) {
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(ms);
  return static_cast<double>(Epoch().daysTo(moment.date())) * kSecondsPerDay +
         moment.time().msecsSinceStartOfDay() / 1000.0;
}

QString MomentText(double seconds) {
  return WallClock(seconds).toString(QStringLiteral("dd.MM.yy HH:mm:ss"));
}

}  // namespace ionlog
