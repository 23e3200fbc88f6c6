#pragma once

// How the chart window's PDF report falls into pages: the first page holds the head (title,
// facts and chart) with the statistics under it, and the readings follow from a page of their
// own; a table's rows are spread over as many pages as they need, its column titles repeated at
// the top of every page it reaches. Heights are in any one unit (the painter's).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ionlog {

// With more readings than this, the report asks whether to print them or only the chart and the
// statistics.
inline constexpr std::size_t kReportReadingsWithoutQuestion = 10000;

inline bool ReportAsksForReadings(std::size_t readings) {
  return readings > kReportReadingsWithoutQuestion;
}

// The rows [first, first + count) of a table on one page.
struct PageRows {
  std::size_t first = 0;
  std::size_t count = 0;
  bool operator==(const PageRows&) const = default;
};

// Spreads rows of the given heights over pages: the first page has `first_room` for the table,
// every later one `room`, and each page's part starts with the column titles (`title_height`).
// A row that does not fit goes to the next page whole. When not even the first row fits under
// the titles in `first_room` (and a fresh page would hold more), the first page gets no rows
// (count 0) and the table starts on the next one. A row taller than a fresh page gets a page of
// its own, cut at the bottom. No rows: no pages.
std::vector<PageRows> SpreadRows(const std::vector<double>& heights, double title_height,
                                 double first_room, double room);

// What the painter measured.
struct ReportMeasures {
  double page_height = 0;  // room for content on every page (below it: the page number)
  double head_height = 0;  // title, facts, chart and the statistics' caption
  double gap = 0;          // between the head and the statistics
  double statistics_title_height = 0;
  std::vector<double> statistics_rows;
  double readings_title_height = 0;
  std::vector<double> readings_rows;
  bool with_readings = true;  // false: the chart and the statistics only
};

// What one page shows.
struct ReportPage {
  bool head = false;                   // the title, the facts and the chart (the first page)
  std::optional<PageRows> statistics;  // the statistics' titles and these rows
  std::optional<PageRows> readings;    // the readings' titles and these rows
  bool operator==(const ReportPage&) const = default;
};

// The pages of the whole report, in order: the head, the statistics under it (continued on
// pages of their own when they do not fit), then the readings from a new page. Never empty.
std::vector<ReportPage> LayOutReport(const ReportMeasures& measures);

// The page number at the foot of page `page` (from 1) of `pages`: "стр. 2 из 5".
std::string PageNumberText(std::size_t page, std::size_t pages);

}  // namespace ionlog
