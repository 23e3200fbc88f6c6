#pragma once

// Round ticks for the axes of a plot: values at 1, 2 or 5 times a power of ten, moments at whole
// seconds, minutes, hours or days, never closer than a label's room, with labels that carry only
// the digits the step needs. The plot's range widens to the ticks that enclose it.

#include <string>
#include <vector>

namespace ionlog {

struct AxisTick {
  double value = 0;
  std::string label;  // a number with '.' as its decimal separator; a moment as "HH:mm" etc.
  bool operator==(const AxisTick&) const = default;
};

struct AxisTicks {
  double from = 0;  // the first tick: where the axis begins
  double to = 0;    // the last tick: where it ends
  double step = 0;
  std::vector<AxisTick> ticks;  // from `from` to `to`, `step` apart: at least two
};

// Ticks for the values `low` to `high` on an axis `pixels` long with a label at most every
// `label_room` pixels. Labels are fixed-point with the step's decimals ("6.0", "6.5", "0.001");
// only numbers of ten million and more, or below a ten-thousandth, are written with an exponent
// ("1.5e+08"). An empty or single-valued range is widened around its value; numbers that are
// not finite give the axis 0 to 1.
AxisTicks ValueTicks(double low, double high, int pixels, int label_room);

// Ticks for the moments `from` to `to` (seconds from 2000-01-01 00:00:00 on the wall clock)
// on an axis `pixels` long with a label at most every `label_room` pixels, at steps of 1, 2, 5,
// 10, 15 or 30 seconds or minutes, 1, 2, 3, 6 or 12 hours, or whole days. A tick is labelled
// "HH:mm" ("HH:mm:ss" for steps under a minute); where the axis crosses midnight the ticks at
// midnight are labelled with their date "dd.MM.yy" instead, and ticks a day or more apart all
// are. An empty span is widened to a minute around its moment.
AxisTicks TimeTicks(double from, double to, int pixels, int label_room);

// The date "dd.MM.yy" of a moment (seconds from 2000-01-01 00:00:00).
std::string MomentDateText(double seconds);

}  // namespace ionlog
