/*
 * Checks the count, mean, spread, extremes and hourly drift computed over a series or a range of
 * its record numbers. ExpectMatchesReference compares ComputeSeriesStatistics with TwoPass, a
 * slower calculation that finds the means first and the deviations from them second. Other tests
 * feed a SeriesAccumulator reading by reading and expect the result of a full walk, or use series
 * whose answers are known exactly. Readings without a value are not counted at all, while those
 * without a moment are missing only from the drift.
 */
#include "log/series/series_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace ionlog {
namespace {

// Reference statistics by the two-pass formulas in long double.
struct Reference {
  int64_t count = 0;
  long double mean = 0;
  std::optional<long double> sd;
  std::optional<long double> slope_per_hour;
};

// The range selects by record number, not by position. The count, mean and deviation use every
// valued reading in it; the slope has sums of its own over those that also have a moment.
Reference TwoPass(const ReadingSeries& series, RecordRange range) {
  std::vector<const SeriesPoint*> valued;
  for (const SeriesPoint& p : series.points) {
    if (p.value() && range.Contains(p.n())) valued.push_back(&p);
  }
  Reference ref;
  ref.count = static_cast<int64_t>(valued.size());
  long double sum = 0;
  for (const SeriesPoint* p : valued) sum += *p->value();
  if (ref.count > 0) ref.mean = sum / ref.count;
  // The sample deviation divides by count - 1, so a single reading has none.
  if (ref.count > 1) {
    long double squares = 0;
    for (const SeriesPoint* p : valued)
      squares += (*p->value() - ref.mean) * (*p->value() - ref.mean);
    ref.sd = std::sqrt(squares / (ref.count - 1));
  }
  // These means are taken again over the timed readings alone; using ref.mean here would shift the
  // slope whenever a valued reading has no moment.
  long double st = 0, sv = 0, n = 0;
  for (const SeriesPoint* p : valued) {
    if (!p->seconds()) continue;
    st += *p->seconds(), sv += *p->value(), n += 1;
  }
  long double stt = 0, stv = 0;
  for (const SeriesPoint* p : valued) {
    if (!p->seconds()) continue;
    // With no timed reading n is 0, but then the loop skips every point before it gets to this
    // division.
    stt += (*p->seconds() - st / n) * (*p->seconds() - st / n);
    stv += (*p->seconds() - st / n) * (*p->value() - sv / n);
  }
  // Fewer than two different moments leave stt at 0 and no slope. The slope is per second, hence
  // the factor 3600.
  if (stt > 0) ref.slope_per_hour = stv / stt * 3600;
  return ref;
}

SeriesPoint Point(int64_t n, std::optional<int64_t> seconds, std::optional<double> value) {
  return SeriesPoint{n, seconds, value, std::nullopt};
}

ReadingSeries Series(const std::vector<SeriesPoint>& points) {
  return {1, "pH", {points.begin(), points.end()}, "H⁺"};
}

void ExpectMatchesReference(const ReadingSeries& series, RecordRange range) {
  const SeriesStatistics stats = ComputeSeriesStatistics(series, range);
  const Reference ref = TwoPass(series, range);
  ASSERT_EQ(stats.count, ref.count);
  // The range given has to hold at least one value, since an empty one fails here.
  ASSERT_TRUE(stats.mean.has_value());
  // The tolerance grows with the size of the mean; the spread and the drift below are held to a
  // fixed 1e-9.
  EXPECT_NEAR(*stats.mean, static_cast<double>(ref.mean), 1e-12 * (1 + std::fabs(ref.mean)));
  ASSERT_EQ(stats.standard_deviation.has_value(), ref.sd.has_value());
  if (ref.sd) {
    EXPECT_NEAR(*stats.standard_deviation, static_cast<double>(*ref.sd), 1e-9);
  }
  ASSERT_EQ(stats.drift_per_hour.has_value(), ref.slope_per_hour.has_value());
  if (ref.slope_per_hour) {
    EXPECT_NEAR(*stats.drift_per_hour, static_cast<double>(*ref.slope_per_hour), 1e-9);
  }
}

// A drifting, noisy pH run with gaps and an untimed reading, its record numbers from 1.
ReadingSeries NoisyRun() {
  std::vector<SeriesPoint> points;
  for (int64_t n = 1; n <= 200; ++n) {
    // The noise runs from 0 to 0.1 and depends only on n, so every run of the test sees the same
    // data.
    const double noise = static_cast<double>((n * 7919) % 101) / 1000.0;
    std::optional<double> value = 6.86 + 0.0005 * static_cast<double>(n) + noise;
    if (n % 17 == 0) value = std::nullopt;
    // Squares of moments this large, about 8.4e16, are beyond the integers a double holds exactly,
    // so a formula that subtracts large sums would show its rounding errors here.
    std::optional<int64_t> seconds = 289576800 + 3 * n;
    if (n == 50) seconds = std::nullopt;
    points.push_back(Point(n, seconds, value));
  }
  return Series(std::move(points));
}

TEST(SeriesStatisticsTest, MatchesTwoPassReferenceOverRanges) {
  const ReadingSeries run = NoisyRun();
  // An end left out is open. The range 49 to 51 is the tightest: 51 is a gap (3 * 17) and 50 has
  // no moment, so two values give a mean and a deviation, but the one moment left gives no drift.
  const RecordRange ranges[] = {{}, {10, 90}, {std::nullopt, 40}, {150, std::nullopt}, {49, 51}};
  for (const RecordRange& range : ranges) {
    SCOPED_TRACE(testing::Message() << range.from.value_or(-1) << ".." << range.to.value_or(-1));
    ExpectMatchesReference(run, range);
  }
}

TEST(SeriesStatisticsTest, CarriedOnPointByPointTheyStayWhatAWalkGives) {
  // A drifting wave with gaps and moments missing, its readings arriving one at a time after
  // the first hundred.
  std::vector<SeriesPoint> points;
  for (int64_t i = 0; i < 2000; ++i) {
    const std::optional<double> value =
        i % 97 == 3 ? std::nullopt : std::optional<double>(7 + std::sin(i * 0.01) + i * 1e-4);
    points.push_back(
        Point(i + 1, i % 89 == 5 ? std::nullopt : std::optional<int64_t>(i * 3), value));
  }
  ReadingSeries growing = Series({points.begin(), points.begin() + 100});
  // The accumulator starts from a walk over the first hundred readings and gets the other 1900 one
  // by one. The series has to grow by the same points, as the full walk below reads it.
  SeriesAccumulator accumulator = SeriesAccumulator::Of(growing);
  for (std::size_t i = 100; i < points.size(); ++i) {
    growing.points.push_back(points[i]);
    accumulator.Add(points[i]);
  }
  const SeriesStatistics carried = accumulator.Result();
  const SeriesStatistics walked = ComputeSeriesStatistics(growing);
  EXPECT_EQ(carried.count, walked.count);
  EXPECT_EQ(carried.mean, walked.mean);  // the same updates in the same order
  EXPECT_EQ(carried.standard_deviation, walked.standard_deviation);
  EXPECT_EQ(carried.minimum->n, walked.minimum->n);
  EXPECT_EQ(carried.maximum->n, walked.maximum->n);
  EXPECT_EQ(carried.last->n, walked.last->n);
  EXPECT_EQ(carried.decimals, walked.decimals);
  ASSERT_TRUE(carried.drift_per_hour && walked.drift_per_hour);
  // Unlike the mean and the deviation, the drift is compared with a relative tolerance, not for
  // equality.
  EXPECT_NEAR(*carried.drift_per_hour, *walked.drift_per_hour,
              1e-9 * std::fabs(*walked.drift_per_hour));
}

TEST(SeriesStatisticsTest, ExtremesFirstLastAndTheirRecordNumbers) {
  // The numbers start at 3, so a position in the series cannot pass for a record number. The value
  // 2.0 is in records 5 and 7, and 9.0 in 6 and 8.
  const ReadingSeries series =
      Series({Point(3, 0, 5.0), Point(4, 3600, std::nullopt), Point(5, 7200, 2.0),
              Point(6, 10800, 9.0), Point(7, 14400, 2.0), Point(8, 18000, 9.0)});
  const SeriesStatistics stats = ComputeSeriesStatistics(series);
  EXPECT_EQ(stats.count, 5);
  EXPECT_EQ(stats.minimum->value, 2.0);
  EXPECT_EQ(stats.minimum->n, 5);  // the first record of a repeated extreme
  EXPECT_EQ(stats.maximum->value, 9.0);
  EXPECT_EQ(stats.maximum->n, 6);
  EXPECT_EQ(stats.first->n, 3);
  // The last reading equals the maximum, yet the maximum stays with record 6.
  EXPECT_EQ(stats.last->n, 8);
  EXPECT_EQ(stats.last->value, 9.0);
}

TEST(SeriesStatisticsTest, MillionEqualReadingsHaveNoSpreadOrDrift) {
  std::vector<SeriesPoint> points;
  points.reserve(1000000);
  for (int64_t n = 1; n <= 1000000; ++n) points.push_back(Point(n, 289576800 + 3 * n, 7.000));
  const SeriesStatistics stats = ComputeSeriesStatistics(Series(std::move(points)));
  EXPECT_EQ(stats.count, 1000000);
  EXPECT_EQ(stats.mean, 7.0);
  // Both are exactly 0 and present: no spread is a result, unlike too few readings, which leave
  // the field empty.
  EXPECT_EQ(stats.standard_deviation, 0.0);
  EXPECT_EQ(stats.drift_per_hour, 0.0);
}

TEST(SeriesStatisticsTest, ExactDriftPerHour) {
  // 0.5 per hour, one reading every 10 minutes.
  std::vector<SeriesPoint> points;
  // Each step adds 1/12 in 600 s, and six steps make an hour: 6/12 = 0.5.
  for (int64_t i = 0; i < 7; ++i) points.push_back(Point(i + 1, 600 * i, 1.0 + i / 12.0));
  const SeriesStatistics stats = ComputeSeriesStatistics(Series(std::move(points)));
  ASSERT_TRUE(stats.drift_per_hour.has_value());
  EXPECT_NEAR(*stats.drift_per_hour, 0.5, 1e-12);
}

TEST(SeriesStatisticsTest, TooLittleToSay) {
  struct Case {
    const char* name;
    ReadingSeries series;
    int64_t count;
    bool mean, sd, drift;
  };
  // The mean needs one value, the deviation two, and the drift two different moments. Two readings
  // both at 60 s therefore have a spread but no drift.
  const Case cases[] = {
      {"no readings", Series({}), 0, false, false, false},
      {"all gaps", Series({Point(1, 0, std::nullopt), Point(2, 3, std::nullopt)}), 0, false, false,
       false},
      {"one reading", Series({Point(1, 0, 6.86), Point(2, 3, std::nullopt)}), 1, true, false,
       false},
      {"same time", Series({Point(1, 60, 6.86), Point(2, 60, 6.90)}), 2, true, true, false},
      {"no times", Series({Point(1, std::nullopt, 6.86), Point(2, std::nullopt, 6.9)}), 2, true,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SeriesStatistics stats = ComputeSeriesStatistics(c.series);
    EXPECT_EQ(stats.count, c.count);
    EXPECT_EQ(stats.mean.has_value(), c.mean);
    // The extremes and the first reading are there exactly when the mean is.
    EXPECT_EQ(stats.minimum.has_value(), c.mean);
    EXPECT_EQ(stats.first.has_value(), c.mean);
    EXPECT_EQ(stats.standard_deviation.has_value(), c.sd);
    EXPECT_EQ(stats.drift_per_hour.has_value(), c.drift);
  }
  // A range that holds no record is the same as no readings.
  const SeriesStatistics empty = ComputeSeriesStatistics(NoisyRun(), {500, 600});
  EXPECT_EQ(empty.count, 0);
  EXPECT_FALSE(empty.mean.has_value());
}

}  // namespace
}  // namespace ionlog
