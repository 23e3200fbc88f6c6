/*
 * Checks how statistics are turned into text with no more digits than the readings support.
 * SignificantText and FixedText are tried on single numbers first. Then whole series go through
 * ComputeSeriesStatistics, which finds the decimals of the readings, and RoundedStatisticsTexts,
 * which uses them to round.
 */
#include "log/series/statistics_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/series/series_readings.h"
#include "log/series/series_statistics.h"

namespace ionlog {
namespace {

TEST(StatisticsTextTest, SignificantDigitsAndFixedDecimals) {
  struct Case {
    std::optional<double> value;
    std::string two_digits;
  };
  // Rounding may carry into a new leading digit: 9.96 gives 10 and -99.5 gives -100. Large numbers
  // are filled up with zeros instead of going over to an exponent, and a missing value gives an
  // empty text.
  const std::vector<Case> cases = {
      {177.7, "180"},         {0.2900, "0.29"}, {0.7435620311063773, "0.74"}, {9.96, "10"},
      {-0.0123456, "-0.012"}, {0, "0"},         {1234567.0, "1200000"},       {0.000151, "0.00015"},
      {std::nullopt, ""},     {-99.5, "-100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.two_digits);
    EXPECT_EQ(SignificantText(c.value, 2), c.two_digits);
  }
  EXPECT_EQ(FixedText(6.173555555555557, 3), "6.174");
  // A negative number that rounds to zero loses its minus sign.
  EXPECT_EQ(FixedText(-0.0004, 3), "0.000");
  EXPECT_EQ(FixedText(std::nullopt, 3), "");
}

TEST(StatisticsTextTest, RoundedToWhatTheReadingsSupport) {
  // Readings with two decimals: the mean and the extremes with three, the spread and the drift
  // with two significant digits.
  ReadingSeries series{2, "pH", {}, "H⁺"};
  const double values[] = {5.35, 6.26, 7.17, 6.01, 5.99};
  int64_t n = 0;
  for (double value : values) {
    ++n;
    series.points.emplace_back(n, 1000 + 600 * n, value, 21.5, n);
  }
  const SeriesStatistics stats = ComputeSeriesStatistics(series);
  EXPECT_EQ(stats.decimals, 2);
  // The order is channel, unit, count, mean, deviation, minimum and its record, maximum and its
  // record, first, last, drift. The sum 30.78 over 5 gives 6.156; the slope of 0.103 per 600 s
  // gives 0.618 an hour, shown as 0.62.
  EXPECT_EQ(RoundedStatisticsTexts(series, stats),
            (std::vector<std::string>{"2", "pH", "5", "6.156", "0.66", "5.350", "1", "7.170", "3",
                                      "5.350", "5.990", "0.62"}));
}

// The readings' decimals are those of their VALUE texts, the most of the readings counted; texts
// that are no number count nothing.
TEST(StatisticsTextTest, RoundedToTheDecimalsOfTheValueTexts) {
  struct Case {
    std::vector<std::string> values;
    int decimals;
    std::string mean;
    std::string first;
  };
  // Trailing zeros count, so "7.00" has two decimals. A comma serves as a decimal point, and an
  // exponent is worked out first: "4.05E+001" is 40.5, with one decimal.
  const std::vector<Case> cases = {
      {{"7.00", "8.00"}, 2, "7.500", "7.000"},
      {{"7", "8"}, 0, "7.5", "7.0"},
      {{" 7.5 ", "8.125", "  -- "}, 3, "7.8125", "7.5000"},
      {{"-0.125", "0.5"}, 3, "0.1875", "-0.1250"},
      {{" 12.3 ", "  -- ", "free text", "12,30"}, 2, "12.300", "12.300"},
      {{"4.05E+001", "40"}, 1, "40.25", "40.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values.front());
    ReadingSeriesSet set;
    int64_t n = 0;
    for (const std::string& value : c.values) {
      ++n;
      // The number completes the seconds of the time, so a case can have at most nine values.
      set.Append(n, n, testing::SeriesReading(1, "pH", value, "14:00:0" + std::to_string(n)));
    }
    ASSERT_EQ(set.series().size(), 1u);
    const ReadingSeries& series = set.series().front();
    const SeriesStatistics stats = ComputeSeriesStatistics(series);
    EXPECT_EQ(stats.decimals, c.decimals);
    const std::vector<std::string> texts = RoundedStatisticsTexts(series, stats);
    // Index 3 is the mean and 9 the first reading, both with one decimal more than the readings.
    EXPECT_EQ(texts[3], c.mean);
    EXPECT_EQ(texts[9], c.first);
  }
  // Only the readings counted: the first two of "7.5", "7.25", "8.125".
  ReadingSeriesSet set;
  const char* values[] = {"7.5", "7.25", "8.125"};
  for (int64_t n = 1; n <= 3; ++n) {
    set.Append(n, n, testing::SeriesReading(1, "pH", values[n - 1], "14:00:0" + std::to_string(n)));
  }
  const ReadingSeries& series = set.series().front();
  EXPECT_EQ(ComputeSeriesStatistics(series, RecordRange{1, 2}).decimals, 2);
  EXPECT_EQ(ComputeSeriesStatistics(series, RecordRange{1, 1}).decimals, 1);
  EXPECT_EQ(ComputeSeriesStatistics(series, RecordRange{3, 3}).decimals, 3);
}

TEST(StatisticsTextTest, DecimalsOfTheReadings) {
  EXPECT_EQ(DecimalsOf(7), 0);
  EXPECT_EQ(DecimalsOf(6.86), 2);
  EXPECT_EQ(DecimalsOf(-123.4), 1);
  EXPECT_EQ(DecimalsOf(0.001), 3);
  // A fraction that never ends stops at the limit instead of giving ever more digits.
  EXPECT_EQ(DecimalsOf(1.0 / 3), kMostDecimals);
}

}  // namespace
}  // namespace ionlog
