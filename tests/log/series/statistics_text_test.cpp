#include "log/series/statistics_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "log/series/series_statistics.h"

namespace ionlog {
namespace {

TEST(StatisticsTextTest, SignificantDigitsAndFixedDecimals) {
  struct Case {
    std::optional<double> value;
    std::string two_digits;
  };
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
  EXPECT_EQ(RoundedStatisticsTexts(series, stats),
            (std::vector<std::string>{"2", "pH", "5", "6.156", "0.66", "5.350", "1", "7.170", "3",
                                      "5.350", "5.990", "0.62"}));
}

TEST(StatisticsTextTest, DecimalsOfTheReadings) {
  EXPECT_EQ(DecimalsOf(7), 0);
  EXPECT_EQ(DecimalsOf(6.86), 2);
  EXPECT_EQ(DecimalsOf(-123.4), 1);
  EXPECT_EQ(DecimalsOf(0.001), 3);
  EXPECT_EQ(DecimalsOf(1.0 / 3), kMostDecimals);
}

}  // namespace
}  // namespace ionlog
