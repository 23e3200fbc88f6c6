#include "log/series/report_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ionlog {
namespace {

TEST(ReportPagesTest, RowsSpreadOverPagesWithTheTitlesOnEach) {
  struct Case {
    const char* name;
    std::vector<double> heights;
    double first_room, room;  // the titles take 2 of each
    std::vector<PageRows> pages;
  };
  const std::vector<Case> cases = {
      {"no rows", {}, 10, 10, {}},
      {"all on one page", {2, 2, 2}, 10, 10, {{0, 3}}},
      {"a page filled to the last unit", {2, 2, 2, 2}, 10, 10, {{0, 4}}},
      {"one row more starts a page", {2, 2, 2, 2, 2}, 10, 10, {{0, 4}, {4, 1}}},
      {"three pages, the last one short",
       std::vector<double>(9, 2),
       10,
       10,
       {{0, 4}, {4, 4}, {8, 1}}},
      {"a tall row moves whole", {2, 2, 5, 2}, 10, 10, {{0, 2}, {2, 2}}},
      {"less room on the first page", {2, 2, 2, 2, 2}, 6, 10, {{0, 2}, {2, 3}}},
      {"no row fits under the titles of the first page", {3, 3}, 4, 10, {{0, 0}, {0, 2}}},
      {"a row taller than a page takes one alone", {2, 20, 2}, 10, 10, {{0, 1}, {1, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SpreadRows(c.heights, 2, c.first_room, c.room), c.pages);
  }
}

TEST(ReportPagesTest, HeadAndStatisticsFirstThenTheReadingsFromANewPage) {
  ReportMeasures measures;
  measures.page_height = 100;
  measures.head_height = 60;
  measures.gap = 4;
  measures.statistics_title_height = 6;
  measures.statistics_rows = std::vector<double>(4, 5);  // 26 of the 36 left under the head
  measures.readings_title_height = 10;
  measures.readings_rows = std::vector<double>(40, 5);  // 18 a page: 18, 18, 4

  std::vector<ReportPage> pages = LayOutReport(measures);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], (ReportPage{true, PageRows{0, 4}, std::nullopt}));
  EXPECT_EQ(pages[1], (ReportPage{false, std::nullopt, PageRows{0, 18}}));
  EXPECT_EQ(pages[2], (ReportPage{false, std::nullopt, PageRows{18, 18}}));
  EXPECT_EQ(pages[3], (ReportPage{false, std::nullopt, PageRows{36, 4}}));

  // Only the chart and the statistics: the first page alone.
  measures.with_readings = false;
  pages = LayOutReport(measures);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0], (ReportPage{true, PageRows{0, 4}, std::nullopt}));

  // Statistics too long for the room under the head go on over pages of their own.
  measures.statistics_rows = std::vector<double>(30, 5);  // 6 under the head, 18, 6
  measures.with_readings = true;
  measures.readings_rows = {5};
  pages = LayOutReport(measures);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].statistics, (PageRows{0, 6}));
  EXPECT_EQ(pages[1], (ReportPage{false, PageRows{6, 18}, std::nullopt}));
  EXPECT_EQ(pages[2], (ReportPage{false, PageRows{24, 6}, std::nullopt}));
  EXPECT_EQ(pages[3], (ReportPage{false, std::nullopt, PageRows{0, 1}}));

  // A head that leaves no room for a row: the statistics start on the next page.
  measures.head_height = 90;
  measures.statistics_rows = {5, 5};
  pages = LayOutReport(measures);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0], (ReportPage{true, std::nullopt, std::nullopt}));
  EXPECT_EQ(pages[1].statistics, (PageRows{0, 2}));

  // An empty table: the head alone.
  pages = LayOutReport(ReportMeasures{100, 60, 4, 6, {}, 10, {}, true});
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].head);
  EXPECT_FALSE(pages[0].statistics || pages[0].readings);
}

TEST(ReportPagesTest, PageNumbersAndTheQuestionAboutManyReadings) {
  EXPECT_EQ(PageNumberText(1, 1), "стр. 1 из 1");
  EXPECT_EQ(PageNumberText(3, 12), "стр. 3 из 12");
  EXPECT_FALSE(ReportAsksForReadings(0));
  EXPECT_FALSE(ReportAsksForReadings(10000));
  EXPECT_TRUE(ReportAsksForReadings(10001));
}

}  // namespace
}  // namespace ionlog
