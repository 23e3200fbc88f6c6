#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/series/reading_series.h"
#include "log/series/series_decimation.h"
#include "log/series/series_statistics.h"
#include "log/table/log_table.h"

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace ionlog {

class Dialogs;
class ReadingPlot;
class StatisticsTable;

// The chart window of a log table: one plot per unit stacked over a shared time axis, one line
// per channel (the temperatures in a plot of their own on request), the statistics of every
// series under them. It follows the table's notices, so a running log grows on the chart; the
// redraw waits for the event loop, so a burst of notices costs one.
// Its commands copy the statistics, save the plots as a picture and write a PDF report of the
// records shown.
class ChartWindow : public QWidget, private LogTableObserver {
  Q_OBJECT

 public:
  ChartWindow(LogTable& log, Dialogs* dialogs, QWidget* parent = nullptr);
  ~ChartWindow() override;

  // The records (numbers in the table, any order) selected in the grid: marked on the plots,
  // and the statistics count only them. Fewer than two is no selection: the grid's current row
  // alone leaves everything counted.
  void SetSelectedRecords(std::vector<int64_t> recnos);
  void SetTemperatureShown(bool shown);
  // The time window of every plot, in seconds from 2000-01-01; ResetZoom shows everything again
  // and lets the plots follow new readings.
  void SetTimeWindow(double from, double to);
  // The time window asked for (the zoom, or all readings) scaled by `factor` around the moment
  // `pivot`: below 1 zooms in, no closer than a second; above 1 zooms out, and a window that
  // takes in all readings shows everything again and follows.
  void ZoomTime(double pivot, double factor);
  void ResetZoom();
  // Writes the plots as a picture: SVG when `path` ends in .svg, PNG otherwise. Throws Error.
  void SavePicture(const QString& path);
  // What a redraw the window has scheduled does, at once.
  void RedrawNow();
  // A redraw that forgets what the window keeps between redraws: every series summed up and
  // every line decimated and set on its plot again.
  void RedrawFromScratch();

  const std::vector<ReadingPlot*>& plots() const { return plots_; }
  StatisticsTable* statistics() const { return statistics_; }
  const ReadingSeriesSet& series() const { return follower_->series(); }
  // The empty plot's message; empty while there is something to draw.
  QString message() const;
  QString statistics_caption() const;
  QString point_text() const;
  std::optional<PlotWindow> zoom() const { return zoom_; }

 signals:
  // A point of a plot was clicked: its record should become current.
  void recordClicked(int64_t recno);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LogTableOpened(const std::string& path) override;
  void LogTableClosed() override;
  void LogTableReset() override;
  void LogRecordAppended(int64_t recno) override;
  void LogRecordChanged(int64_t recno) override;
  void LogRecordDeleted(int64_t recno) override;

  void BuildControls();
  void ScheduleRedraw();
  void Redraw();
  // One plot per unit, in the order of the units' first readings, and the temperature plot.
  void MatchPlots(const std::vector<QString>& titles);
  void AlignPlots();
  std::function<bool(const SeriesPoint&)> SelectionTest() const;
  // Brings the summaries up to the series: only the points added since, unless the follower
  // has rebuilt them.
  void UpdateSummaries();
  // The selection's statistics and the plots' marks are counted again at the next redraw.
  void ForgetSelectionStatistics() {
    selection_statistics_.clear();
    ++selection_version_;
  }
  // Whether the selection's statistics were counted for these series.
  bool SelectionStatisticsFit(const ReadingSeriesSet& set) const;
  void SavePictureClick();
  // Asks for a PDF file and writes the report of the records shown: the selection, or all.
  void SaveReportClick();

  LogTable& log_;
  Dialogs* dialogs_;
  std::unique_ptr<LogSeriesFollower> follower_;
  std::vector<int64_t> selected_;  // sorted; empty: no selection
  bool temperature_shown_ = false;
  std::optional<PlotWindow> zoom_;  // nothing: everything, following new readings
  // The span of all readings drawn at the last redraw (before widening to round ticks).
  std::optional<PlotWindow> everything_;
  bool redraw_pending_ = false;
  // While the window is being made: a redraw sums up and sets the axes, and gives the plots their
  // lines' names (the legends take their room) but no points: those wait for the first redraw
  // after the window is shown, at the plots' real width.
  bool lines_wait_ = false;

  QCheckBox* temperature_box_ = nullptr;
  QLabel* point_label_ = nullptr;
  QWidget* plot_area_ = nullptr;
  QVBoxLayout* plot_layout_ = nullptr;
  QLabel* message_ = nullptr;
  QLabel* statistics_caption_ = nullptr;
  StatisticsTable* statistics_ = nullptr;
  std::vector<ReadingPlot*> plots_;
  std::vector<QString> plot_titles_;
  // What the window keeps of each series, carried on as the series grow.
  struct SeriesSummary {
    std::size_t taken = 0;  // the points counted so far
    SeriesAccumulator statistics;
    bool has_value_moments = false, has_temperature_moments = false;
    double value_from = 0, value_to = 0, temperature_from = 0, temperature_to = 0;
    // The lowest and highest value and temperature of the points with a moment.
    double value_low = 0, value_high = 0, temperature_low = 0, temperature_high = 0;
  };
  std::vector<SeriesSummary> summaries_;
  uint64_t summaries_rebuilds_ = 0;
  // The statistics of the selection, counted when it or one of its records changed, and the
  // channel and unit of each series they were counted for. Appended readings are never part of
  // a selection: they leave them as they are.
  std::vector<SeriesStatistics> selection_statistics_;
  std::vector<std::pair<int64_t, std::string>> selection_series_;
  uint64_t selection_version_ = 0;
  QString aligned_for_;  // what the plots' areas were last aligned for
};

}  // namespace ionlog
