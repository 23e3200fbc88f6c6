#pragma once

#include <QString>
#include <QTableWidget>
#include <functional>
#include <vector>

#include "log/series/reading_series.h"
#include "log/series/series_statistics.h"

namespace ionlog {

// The statistics under the plots: one row per series of readings, rounded to what the readings
// support, as `ionlog-tool stats --rounded` prints them for the same records. Ctrl+C (or CopyAll)
// puts the whole table on the clipboard as tab-separated text with its titles.
class StatisticsTable : public QTableWidget {
  Q_OBJECT

 public:
  explicit StatisticsTable(QWidget* parent = nullptr);

  // The statistics of every series over the points `counts` accepts (all when it is empty).
  void Show(const ReadingSeriesSet& set, const std::function<bool(const SeriesPoint&)>& counts);
  // The statistics `stats` of the series of `set`, one for each in turn.
  void Show(const ReadingSeriesSet& set, const std::vector<SeriesStatistics>& stats);
  // The titles and every row, tab-separated, one line each.
  QString TabSeparatedText() const;
  void CopyAll() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ionlog
