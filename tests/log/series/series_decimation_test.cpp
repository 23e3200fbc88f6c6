/*
 * Checks how a series of readings is thinned to the samples that a plot of limited width needs.
 * The tests build points by hand, give them to DecimateSeries with a window of moments and a
 * number of columns, and compare the indexes of the samples kept, grouped in runs that break at
 * gaps. Further tests cover the range of moments, the neighbours just outside the window, and a
 * SeriesDecimator fed a growing series, which has to end with the same runs as one pass over the
 * whole.
 */
#include "log/series/series_decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace ionlog {
namespace {

ReadingSeries Series(const std::vector<SeriesPoint>& points) {
  return {1, "pH", {points.begin(), points.end()}, "H⁺"};
}

// A point at `seconds` with `value` (nothing: a gap) and record number `n`.
SeriesPoint Point(int64_t n, std::optional<int64_t> seconds, std::optional<double> value) {
  // The temperature is made from the record number, 20.01 for record 1, so it is present even
  // where the value is a gap and tells the records apart.
  return SeriesPoint{n, seconds, value, 20.0 + static_cast<double>(n) / 100, n};
}

// The indexes are positions in the series, not in the run, so points that were dropped or broke
// the line show as a jump in the numbers.
std::vector<std::size_t> Indexes(const PlotRun& run) {
  std::vector<std::size_t> indexes;
  for (const PlotSample& sample : run) indexes.push_back(sample.index);
  return indexes;
}

TEST(SeriesDecimationTest, EachColumnKeepsFirstLowestHighestLastInRecordOrder) {
  // Ten points per column over four columns; the extremes placed anywhere within a column.
  std::vector<SeriesPoint> points;
  // Within a column the first is 5 at 0, the highest 9 at 2, the lowest 3 at 6 and the last 6 at
  // 9, which gives the offsets expected below.
  const double shape[10] = {5, 6, 9, 4, 5, 5, 3, 8, 5, 6};
  // Forty seconds over four columns make ten seconds each, so the point at 10 s already belongs to
  // the second column. Each column lies 10 higher than the one before.
  for (int i = 0; i < 40; ++i) points.push_back(Point(i + 1, i, shape[i % 10] + (i / 10) * 10));
  const std::vector<PlotRun> runs =
      DecimateSeries(Series(points), SeriesQuantity::kValue, {0, 40, 4});
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::size_t> expected;
  for (std::size_t column = 0; column < 4; ++column) {
    for (std::size_t at : {0, 2, 6, 9}) expected.push_back(column * 10 + at);
  }
  EXPECT_EQ(Indexes(runs[0]), expected);
  EXPECT_EQ(runs[0][1].y, 9);
  // Sample 6 is the third one kept in the second column: index 16, the lowest of the shape raised
  // by 10, so 13.
  EXPECT_EQ(runs[0][6].y, 3 + 10);
}

TEST(SeriesDecimationTest, ASingleSpikeAmongAMillionReadingsIsDrawn) {
  std::vector<SeriesPoint> points;
  points.reserve(1000000);
  for (int64_t i = 0; i < 1000000; ++i) {
    points.push_back(Point(i + 1, 1000 + i, i == 654321 ? 14.0 : 7.0 + (i % 7) * 0.001));
  }
  const ReadingSeries series = Series(points);
  const std::vector<PlotRun> runs =
      DecimateSeries(series, SeriesQuantity::kValue, {1000, 1000 + 999999.0, 800});
  ASSERT_EQ(runs.size(), 1u);
  // A column gives at most its first, lowest, highest and last, so 800 columns hold no more than
  // 3200 samples of the million.
  EXPECT_LE(runs[0].size(), 4u * 800);
  const auto spike =
      std::find_if(runs[0].begin(), runs[0].end(), [](const PlotSample& s) { return s.y == 14.0; });
  ASSERT_NE(spike, runs[0].end());
  EXPECT_EQ(spike->index, 654321u);
  EXPECT_EQ(spike->x, 1000 + 654321.0);
  // The lowest reading of the run is there too.
  EXPECT_TRUE(
      std::any_of(runs[0].begin(), runs[0].end(), [](const PlotSample& s) { return s.y == 7.0; }));
}

TEST(SeriesDecimationTest, GapsBreakTheLineAndNothingIsMadeUp) {
  struct Case {
    const char* name;
    std::vector<SeriesPoint> points;
    std::vector<std::vector<std::size_t>> runs;
  };
  // The window is 0 to 10 s without edge points. A series with nothing to draw gives no run at all
  // rather than an empty one. With three readings at 9 s, all fall in one column: index 0 is both
  // first and lowest, 1 the highest, 2 the last, and index 0 is still kept only once.
  const std::vector<Case> cases = {
      {"no points", {}, {}},
      {"all placeholders", {Point(1, 0, {}), Point(2, 1, {})}, {}},
      {"a single reading", {Point(1, 5, 7.0)}, {{0}}},
      {"gap in the middle",
       {Point(1, 0, 1.0), Point(2, 1, 2.0), Point(3, 2, {}), Point(4, 3, 4.0)},
       {{0, 1}, {3}}},
      {"no moment is a gap too",
       {Point(1, 0, 1.0), Point(2, {}, 2.0), Point(3, 2, 3.0)},
       {{0}, {2}}},
      {"same moment for every reading",
       {Point(1, 9, 1.0), Point(2, 9, 3.0), Point(3, 9, 2.0)},
       {{0, 1, 2}}},
      {"outside the window left out",
       {Point(1, -5, 1.0), Point(2, 5, 2.0), Point(3, 50, 3.0)},
       {{1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlotRun> runs =
        DecimateSeries(Series(c.points), SeriesQuantity::kValue, {0, 10, 100});
    std::vector<std::vector<std::size_t>> indexes;
    for (const PlotRun& run : runs) indexes.push_back(Indexes(run));
    EXPECT_EQ(indexes, c.runs);
  }
}

TEST(SeriesDecimationTest, TemperatureSelectionAndMomentRange) {
  const ReadingSeries series =
      Series({Point(1, 30, {}), Point(2, 10, 5.0), Point(3, 20, 6.0), Point(4, {}, 7.0)});
  // The temperature is there where the value is a gap.
  const std::vector<PlotRun> runs =
      DecimateSeries(series, SeriesQuantity::kTemperature, {0, 100, 10});
  ASSERT_EQ(runs.size(), 1u);
  // The moments go 30, 10, 20, yet the samples stay in record order and the step back in time does
  // not break the run. The fourth point has no moment and is left out.
  EXPECT_EQ(Indexes(runs[0]), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FLOAT_EQ(runs[0][0].y, 20.01f);
  // Only the selected records.
  const std::vector<PlotRun> chosen =
      DecimateSeries(series, SeriesQuantity::kValue, {0, 100, 10},
                     [](const SeriesPoint& p) { return p.n() == 3; });
  ASSERT_EQ(chosen.size(), 1u);
  // The index still counts from the start of the whole series, not among the selected records.
  EXPECT_EQ(Indexes(chosen[0]), (std::vector<std::size_t>{2}));

  double from = 0, to = 0;
  // Only points with both the quantity and a moment count: record 1 has no value and record 4 no
  // moment, which leaves 10 to 20. For the temperature record 1 counts as well, and the end moves
  // to 30.
  ASSERT_TRUE(SeriesMomentRange(series, SeriesQuantity::kValue, from, to));
  EXPECT_EQ(from, 10);
  EXPECT_EQ(to, 20);
  ASSERT_TRUE(SeriesMomentRange(series, SeriesQuantity::kTemperature, from, to));
  EXPECT_EQ(to, 30);
  EXPECT_FALSE(SeriesMomentRange(Series({Point(1, {}, 1.0)}), SeriesQuantity::kValue, from, to));
}

TEST(SeriesDecimationTest, WithEdgePointsALineRunsToTheWindowsEdges) {
  // Points every ten seconds, a gap at 60 s.
  std::vector<SeriesPoint> points;
  for (int i = 0; i < 12; ++i) {
    points.push_back(Point(i + 1, i * 10, i == 6 ? std::nullopt : std::optional<double>(i)));
  }
  const ReadingSeries series = Series(points);
  struct Case {
    const char* name;
    double from, to;
    std::vector<std::vector<std::size_t>> runs;
  };
  // The nearest point on each side of the window is kept so that the line reaches its edges. From
  // 15 to 35 s the points at 20 and 30 lie inside, and those at 10 and 40 are added. A window
  // between two points keeps just these two; one past the end has no point on its far side and
  // gives no run.
  const std::vector<Case> cases = {
      {"inside a run", 15, 35, {{1, 2, 3, 4}}},     {"between two points", 21, 29, {{2, 3}}},
      {"across a gap", 45, 75, {{4, 5}, {7, 8}}},   {"past the last point", 105, 200, {{10, 11}}},
      {"before the first point", -50, 5, {{0, 1}}}, {"after everything", 200, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<PlotRun> runs =
        DecimateSeries(series, SeriesQuantity::kValue, {c.from, c.to, 100, true});
    std::vector<std::vector<std::size_t>> indexes;
    for (const PlotRun& run : runs) indexes.push_back(Indexes(run));
    EXPECT_EQ(indexes, c.runs);
  }
  // Without them, only the points inside.
  const std::vector<PlotRun> inside = DecimateSeries(series, SeriesQuantity::kValue, {15, 35, 100});
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(Indexes(inside[0]), (std::vector<std::size_t>{2, 3}));
}

TEST(SeriesDecimationTest, CarriedOnPointByPointItGivesWhatOneWalkGives) {
  // Readings arriving one at a time, now and then a gap, some outside the window.
  std::vector<SeriesPoint> points;
  for (int i = 0; i < 3000; ++i) {
    const bool gap = i % 997 == 5;
    points.push_back(
        Point(i + 1, 100 + i, gap ? std::nullopt : std::optional<double>(std::sin(i))));
  }
  // The moments run from 100 to 3099 s. The first window holds them all; the other two cut off
  // both ends, with and without edge points, and the last squeezes some 257 s into each column.
  for (const PlotWindow& window : {PlotWindow{0, 5000, 300, true}, PlotWindow{600, 2400, 250, true},
                                   PlotWindow{600, 2400, 7}}) {
    ReadingSeries growing{1, "pH", {}, "H⁺"};
    SeriesDecimator decimator(SeriesQuantity::kValue, window);
    for (const SeriesPoint& point : points) {
      growing.points.push_back(point);
      // The decimator is given the whole series after each append, so it has to carry on from
      // where the previous call ended.
      decimator.Update(growing);
    }
    // The gaps and the points outside the window count as taken too.
    EXPECT_EQ(decimator.taken(), points.size());
    const std::vector<PlotRun> whole = DecimateSeries(growing, SeriesQuantity::kValue, window);
    EXPECT_EQ(decimator.Runs(), whole);
    ASSERT_EQ(decimator.RunCount(), whole.size());
    EXPECT_EQ(decimator.RunAt(whole.size() - 1), whole.back());
  }
}

}  // namespace
}  // namespace ionlog
