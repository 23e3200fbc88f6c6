#include "log/series/axis_ticks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ionlog {
namespace {

constexpr double kSecondsPerDay = 86400;

// How many intervals fit: at least one, so that an axis always has two ticks.
int MaxIntervals(int pixels, int label_room) {
  return std::max(1, pixels / std::max(1, label_room));
}

// The ticks `step` apart from the multiple of `step` at or below `low` to the one at or above
// `high`. The multiples are counted as whole numbers so that rounding never adds or drops one.
AxisTicks Enclose(double low, double high, double step) {
  AxisTicks ticks;
  ticks.step = step;
  const double first = std::floor(low / step);
  double last = std::ceil(high / step);
  if (last <= first) last = first + 1;
  ticks.from = first * step;
  ticks.to = last * step;
  const auto count = static_cast<int64_t>(last - first);
  for (int64_t i = 0; i <= count; ++i) {
    ticks.ticks.push_back({(first + static_cast<double>(i)) * step, {}});
  }
  return ticks;
}

// 10 to the power `exponent` as the double nearest to it: whole powers up to 10^22 are exact and
// a negative one is one correctly rounded division. std::pow is not correctly rounded everywhere
// (mingw-w64's is an ulp off for some negative powers, which changed the ticks chosen).
double PowerOfTen(int exponent) {
  double whole = 1;
  for (int i = 0; i < std::abs(exponent); ++i) whole *= 10;
  return exponent < 0 ? 1 / whole : whole;
}

int IntervalsOf(double low, double high, double step) {
  return static_cast<int>(std::ceil(high / step) - std::floor(low / step));
}

std::string Printed(const char* format, int digits, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, digits, value + 0.0);  // + 0.0: no "-0"
  return text;
}

void LabelValues(AxisTicks& ticks) {
  const int step_power = static_cast<int>(std::floor(std::log10(ticks.step) + 1e-9));
  double largest = 0;
  for (const AxisTick& tick : ticks.ticks) largest = std::max(largest, std::abs(tick.value));
  const bool exponent = largest >= 1e7 || (largest > 0 && largest < 1e-4);
  if (exponent) {
    // The mantissa keeps the digits down to the step's.
    const int largest_power = static_cast<int>(std::floor(std::log10(largest) + 1e-9));
    const int digits = std::max(0, largest_power - step_power);
    for (AxisTick& tick : ticks.ticks) {
      if (std::abs(tick.value) < ticks.step / 2) tick.value = 0;
      tick.label = Printed("%.*e", digits, tick.value);
    }
  } else {
    const int decimals = std::max(0, -step_power);
    for (AxisTick& tick : ticks.ticks) {
      if (std::abs(tick.value) < ticks.step / 2) tick.value = 0;
      tick.label = Printed("%.*f", decimals, tick.value);
    }
  }
}

struct CivilDate {
  int64_t year;
  int month;
  int day;
};

// The date `days` after 2000-01-01 (proleptic Gregorian calendar).
CivilDate DateOfDays(int64_t days) {
  // Counted from 0000-03-01 in eras of 400 years, so that a leap day ends each year.
  const int64_t from_epoch = days + 10957;  // days from 1970-01-01
  const int64_t shifted = from_epoch + 719468;
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t day_of_era = shifted - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  const int month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::string ClockText(double seconds, bool with_seconds) {
  const auto whole = static_cast<int64_t>(std::floor(seconds));
  const int64_t of_day = whole - static_cast<int64_t>(std::floor(whole / kSecondsPerDay)) * 86400;
  char text[16];
  if (with_seconds) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(of_day / 3600),
                  static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
  } else {
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(of_day / 3600),
                  static_cast<int>(of_day / 60 % 60));
  }
  return text;
}

}  // namespace

std::string MomentDateText(double seconds) {
  const CivilDate date =
      DateOfDays(static_cast<int64_t>(std::floor(std::floor(seconds) / kSecondsPerDay)));
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", date.day, date.month,
                static_cast<int>(((date.year % 100) + 100) % 100));
  return text;
}

AxisTicks ValueTicks(double low, double high, int pixels, int label_room) {
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = 0;
    high = 1;
  }
  if (low > high) std::swap(low, high);
  // A range too narrow for the numbers' own precision is one value.
  if (high - low <= std::max(std::abs(low), std::abs(high)) * 1e-12) {
    const double middle = low / 2 + high / 2;
    const double around = middle != 0 ? std::abs(middle) * 0.01 : 1;
    low = middle - around;
    high = middle + around;
  }
  const int most = MaxIntervals(pixels, label_room);
  AxisTicks ticks;
  for (auto exponent = static_cast<int>(std::floor(std::log10((high - low) / most)));;
       ++exponent) {
    const double power = PowerOfTen(exponent);
    bool found = false;
    for (double multiple : {1.0, 2.0, 5.0}) {
      const double step = multiple * power;
      if (IntervalsOf(low, high, step) <= most) {
        ticks = Enclose(low, high, step);
        found = true;
        break;
      }
    }
    if (found) break;
  }
  LabelValues(ticks);
  return ticks;
}

AxisTicks TimeTicks(double from, double to, int pixels, int label_room) {
  static constexpr std::array<double, 17> kSteps = {
      1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
  if (!std::isfinite(from) || !std::isfinite(to)) from = to = 0;
  if (from > to) std::swap(from, to);
  if (!(to > from)) {
    from -= 30;
    to += 30;
  }
  const int most = MaxIntervals(pixels, label_room);
  double step = 0;
  for (double candidate : kSteps) {
    if (IntervalsOf(from, to, candidate) <= most) {
      step = candidate;
      break;
    }
  }
  if (step == 0) {
    // Whole days: 1, 2, 5, 10, 20, 50, ... of them.
    for (double days = 1;; days *= 10) {
      for (double multiple : {1.0, 2.0, 5.0}) {
        if (step == 0 && IntervalsOf(from, to, multiple * days * kSecondsPerDay) <= most) {
          step = multiple * days * kSecondsPerDay;
        }
      }
      if (step != 0) break;
    }
  }
  AxisTicks ticks = Enclose(from, to, step);
  const bool crosses_midnight =
      std::floor(ticks.from / kSecondsPerDay) != std::floor(ticks.to / kSecondsPerDay);
  for (AxisTick& tick : ticks.ticks) {
    const bool midnight = std::fmod(tick.value, kSecondsPerDay) == 0;
    if (step >= kSecondsPerDay || (crosses_midnight && midnight)) {
      tick.label = MomentDateText(tick.value);
    } else {
      tick.label = ClockText(tick.value, step < 60);
    }
  }
  return ticks;
}

}  // namespace ionlog
