/*
 * Fills pages greedily from the top down. SpreadRows turns a list of row heights into index
 * ranges, one per page, and LayOutReport calls it for the statistics and then for the readings,
 * placing each range on a page. Only ranges leave this code, so the painter must index the same
 * rows it measured.
 */
#include "log/series/report_pages.h"

namespace ionlog {

std::vector<PageRows> SpreadRows(const std::vector<double>& heights, double title_height,
                                 double first_room, double room) {
  std::vector<PageRows> pages;
  std::size_t next = 0;
  while (next < heights.size()) {
    const bool first_page = pages.empty();
    const double page_room = first_page ? first_room : room;
    PageRows page{next, 0};
    double used = title_height;
    // A row ending exactly at the limit still fits: with titles of 10, rows of 20, 20, 20 and room
    // for 50, two rows fill the page and the third starts the next.
    while (next < heights.size() && used + heights[next] <= page_room) {
      used += heights[next];
      ++page.count;
      ++next;
    }
    // Nothing fits: on a short first page the rows wait for the next one; on a fresh page the
    // row takes the page alone, so that the walk always moves on.
    if (page.count == 0 && !(first_page && first_room < room)) {
      page.count = 1;
      ++next;
    }
    pages.push_back(page);
  }
  return pages;
}

std::vector<ReportPage> LayOutReport(const ReportMeasures& measures) {
  std::vector<ReportPage> pages(1);
  pages.front().head = true;
  const double below_head = measures.page_height - measures.head_height - measures.gap;
  const std::vector<PageRows> statistics = SpreadRows(
      measures.statistics_rows, measures.statistics_title_height, below_head, measures.page_height);
  for (std::size_t i = 0; i < statistics.size(); ++i) {
    if (i > 0) pages.emplace_back();
    // A count of 0 means the table starts on the next page, so the head page must not get bare
    // column titles.
    if (statistics[i].count > 0) pages.back().statistics = statistics[i];
  }
  if (measures.with_readings) {
    for (const PageRows& rows : SpreadRows(measures.readings_rows, measures.readings_title_height,
                                           measures.page_height, measures.page_height)) {
      pages.emplace_back().readings = rows;
    }
  }
  return pages;
}

std::string PageNumberText(std::size_t page, std::size_t pages) {
  return "стр. " + std::to_string(page) + " из " + std::to_string(pages);
}

}  // namespace ionlog
