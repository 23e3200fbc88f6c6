/*
 * Checks how ValueTicks and TimeTicks choose round axis ticks for a range and a pixel width, and
 * how MomentDateText writes dates. Tables of cases pin the exact labels, while sweeps over spans
 * and widths pass their results to ExpectWellFormed, which holds the rules that apply whatever
 * step was chosen. Moments are plain numbers of seconds with midnight at multiples of 86400, which
 * At makes from date and clock texts. The calls here allow 80 pixels per label.
 */
#include "log/series/axis_ticks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/table/reading_text.h"

namespace ionlog {
namespace {

std::vector<std::string> Labels(const AxisTicks& ticks) {
  std::vector<std::string> labels;
  for (const AxisTick& tick : ticks.ticks) labels.push_back(tick.label);
  return labels;
}

// What every axis must be: at least two ticks, `step` apart from `from` to `to`, enclosing the
// range, and no more intervals than the labels have room for.
void ExpectWellFormed(const AxisTicks& ticks, double low, double high, int pixels, int room) {
  // Fatal, because front() and back() below need a tick. It ends only this helper; the calling
  // test goes on.
  ASSERT_GE(ticks.ticks.size(), 2u);
  // Within what a double holds of such numbers.
  const double slack = ticks.step * 1e-6 + std::max(std::abs(low), std::abs(high)) * 1e-14;
  // Near 1,000,000 with a step of 1e-7 the slack is 1e-13 for the step plus 1e-8 for the size of
  // the numbers, so there the second part decides.
  EXPECT_LE(ticks.from, low + slack);
  EXPECT_GE(ticks.to, high - slack);
  EXPECT_DOUBLE_EQ(ticks.ticks.front().value, ticks.from);
  EXPECT_DOUBLE_EQ(ticks.ticks.back().value, ticks.to);
  const int intervals = static_cast<int>(ticks.ticks.size()) - 1;
  // Whole division: 300 pixels hold 3 intervals of 80. 60 pixels hold 0, which max lifts to 1,
  // since two ticks are demanded even there.
  EXPECT_LE(intervals, std::max(1, pixels / room));
  for (std::size_t i = 1; i < ticks.ticks.size(); ++i) {
    EXPECT_NEAR(ticks.ticks[i].value - ticks.ticks[i - 1].value, ticks.step, slack);
    // Equal neighbours would mean that the labels were written with too few digits for the step.
    EXPECT_NE(ticks.ticks[i].label, ticks.ticks[i - 1].label);
  }
  // Each tick is a whole multiple of the step.
  for (const AxisTick& tick : ticks.ticks) {
    const double multiple = tick.value / ticks.step;
    // A tick of 7.0 with a step of 0.5 gives 14. The allowance grows with the multiple, as the
    // rounding error does: for 1e13 steps it is about 0.1.
    EXPECT_NEAR(multiple, std::round(multiple), 1e-6 + std::abs(multiple) * 1e-14) << tick.value;
  }
}

TEST(ValueTicksTest, RoundStepsAndOnlyTheDigitsTheStepNeeds) {
  struct Case {
    double low, high;
    int pixels;
    std::vector<std::string> labels;
  };
  // The width decides the step. 6.05 to 6.95 on 240 pixels has room for 3 intervals: a step of 0.2
  // would need 5 from 6.0 to 7.0, so 0.5 is taken with 2. On 900 pixels there is room for 11, and
  // 1.2e8 to 1.8e8 takes 6 of 1e7, where 5e6 would need 12.
  const std::vector<Case> cases = {
      {6.05, 6.95, 240, {"6.0", "6.5", "7.0"}},
      {3.54, 7.17, 400, {"3", "4", "5", "6", "7", "8"}},
      {0.0012, 0.0048, 400, {"0.001", "0.002", "0.003", "0.004", "0.005"}},
      {-123.4, -96.0, 240, {"-140", "-120", "-100", "-80"}},
      {-0.3, 0.2, 400, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"}},
      {1.2e8, 1.8e8, 300, {"1.2e+08", "1.4e+08", "1.6e+08", "1.8e+08"}},
      {1.2e8,
       1.8e8,
       900,
       {"1.2e+08", "1.3e+08", "1.4e+08", "1.5e+08", "1.6e+08", "1.7e+08", "1.8e+08"}},
      {2e-5, 8e-5, 300, {"2e-05", "4e-05", "6e-05", "8e-05"}},
      {7.0, 7.0, 300, {"6.9", "7.0", "7.1"}},  // one value
      {0, 0, 300, {"-1", "0", "1"}},
      {NAN, 1, 300, {"0.0", "0.5", "1.0"}},  // not finite: 0 to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high);
    const AxisTicks ticks = ValueTicks(c.low, c.high, c.pixels, 80);
    EXPECT_EQ(Labels(ticks), c.labels);
  }
}

TEST(ValueTicksTest, EveryRangeFromMillionthsToMillionsGetsAWellFormedAxis) {
  // Growing by 3.7 rather than by 10 gives spans with different leading digits, so that steps of
  // 1, 2 and 5 all get their turn.
  for (double span = 1e-6; span <= 1e6; span *= 3.7) {
    for (double offset : {0.0, -1.0, 0.37, 123.456, -1e6, 1e6}) {
      for (int pixels : {60, 160, 300, 1200}) {
        // The offset counts both in spans and in units. With 1e6 and a span of 1e-6 the axis
        // starts at 1000001 and is a millionth wide, the hardest case for digits and rounding.
        const double low = offset * span + offset;
        const double high = low + span;
        SCOPED_TRACE(::testing::Message() << low << " to " << high << " on " << pixels);
        const AxisTicks ticks = ValueTicks(low, high, pixels, 80);
        ExpectWellFormed(ticks, low, high, pixels, 80);
        // A step of 1, 2 or 5 times a power of ten.
        const double mantissa = ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step)));
        // A step of 0.05 has the logarithm -1.3, rounded down to -2, and 0.05 / 0.01 gives 5.
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 ||
                    std::abs(mantissa - 5) < 1e-9)
            << ticks.step;
        // A label reads back as its tick, to well within a step.
        for (const AxisTick& tick : ticks.ticks) {
          EXPECT_NEAR(std::strtod(tick.label.c_str(), nullptr), tick.value, ticks.step * 1e-3)
              << tick.label;
        }
        // Not more than five intervals more than the room holds, or the axis is squeezed.
        EXPECT_GE(static_cast<int>(ticks.ticks.size()) - 1, std::min(1, pixels / 80 / 5));
      }
    }
  }
}

// The texts must parse, as the result is dereferenced without a check.
double At(const char* date, const char* time) {
  return static_cast<double>(*ParseClockSeconds(date, time));
}

TEST(TimeTicksTest, WholeSecondsMinutesHoursAndDatesAtMidnight) {
  struct Case {
    const char* name;
    double from, to;
    int pixels;
    std::vector<std::string> labels;
  };
  // 800 pixels hold 10 intervals. For the 24 minutes a step of 2 would need 12, so 5 is taken. For
  // the ten days single days would need 11, from 05.03.09 to 16.03.09; steps of two days begin on
  // 04.03.09, which is day 3350 from 01.01.00 and so a multiple of two. A single moment is widened
  // by 30 seconds on both sides.
  const std::vector<Case> cases = {
      {"a demo run of 24 minutes",
       At("05.03.09", "14:00:00"),
       At("05.03.09", "14:23:56"),
       800,
       {"14:00", "14:05", "14:10", "14:15", "14:20", "14:25"}},
      {"ten seconds",
       At("05.03.09", "14:00:03"),
       At("05.03.09", "14:00:13"),
       300,
       {"14:00:00", "14:00:05", "14:00:10", "14:00:15"}},
      {"across midnight",
       At("05.03.09", "22:10:00"),
       At("06.03.09", "01:50:00"),
       800,
       {"22:00", "22:30", "23:00", "23:30", "06.03.09", "00:30", "01:00", "01:30", "02:00"}},
      {"ten days",
       At("05.03.09", "17:01:02"),
       At("15.03.09", "03:00:59"),
       800,
       {"04.03.09", "06.03.09", "08.03.09", "10.03.09", "12.03.09", "14.03.09", "16.03.09"}},
      {"one moment",
       At("05.03.09", "14:00:00"),
       At("05.03.09", "14:00:00"),
       800,
       {"13:59:30", "13:59:40", "13:59:50", "14:00:00", "14:00:10", "14:00:20", "14:00:30"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Labels(TimeTicks(c.from, c.to, c.pixels, 80)), c.labels);
  }
}

TEST(TimeTicksTest, SpansFromTenSecondsToThirtyDays) {
  const std::vector<double> steps = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                     600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
  // A start on no round minute or hour, so the axis has to begin before it for steps above one
  // second.
  const double start = At("05.03.09", "13:47:11");
  for (double span = 10; span <= 30 * 86400; span *= 1.9) {
    for (int pixels : {120, 400, 900, 1900}) {
      SCOPED_TRACE(::testing::Message() << span << " s on " << pixels);
      const AxisTicks ticks = TimeTicks(start, start + span, pixels, 80);
      ExpectWellFormed(ticks, start, start + span, pixels, 80);
      const bool whole_days = std::fmod(ticks.step, 86400) == 0;
      // Whole seconds are held exactly in a double, so the step can be looked up with plain
      // equality.
      EXPECT_TRUE(whole_days || std::find(steps.begin(), steps.end(), ticks.step) != steps.end())
          << ticks.step;
      // The date is shown exactly where the axis crosses midnight, and nowhere else.
      const bool crosses = std::floor(ticks.from / 86400) != std::floor(ticks.to / 86400);
      bool dated = false;
      for (const AxisTick& tick : ticks.ticks) {
        // A clock label such as "14:00:05" has eight characters too; the dot in third place tells
        // a date from it.
        const bool date = tick.label.size() == 8 && tick.label[2] == '.';
        dated = dated || date;
        if (date) {
          EXPECT_TRUE(whole_days || std::fmod(tick.value, 86400) == 0) << tick.label;
        }
      }
      // An axis that ends exactly at midnight counts as crossing, since its last tick already
      // belongs to the next day.
      EXPECT_EQ(dated, crosses || whole_days);
    }
  }
}

TEST(TimeTicksTest, DatesOfTheCentury) {
  // Second 0 is the start of the year written 00. The next two moments are one second apart,
  // across the end of a leap day.
  EXPECT_EQ(MomentDateText(0), "01.01.00");
  EXPECT_EQ(MomentDateText(At("29.02.24", "23:59:59")), "29.02.24");
  EXPECT_EQ(MomentDateText(At("01.03.24", "00:00:00")), "01.03.24");
  EXPECT_EQ(MomentDateText(At("31.12.99", "12:00:00")), "31.12.99");
}

}  // namespace
}  // namespace ionlog
