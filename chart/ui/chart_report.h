#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QGraphicsView;

namespace ionlog {

class LogTable;

// What the chart window's PDF report shows: the head (the table's name, the period of the
// readings, the meter's factory number and the computer's name), the plots, the statistics as
// the window shows them, on request the readings with their notes and, when the table's audit
// journal records changes of these records (edits, deletions, clears), those changes under
// "Журнал изменений" after the rest.
struct ChartReport {
  QString table_name;  // the table's file name; empty: no table
  QString computer;
  std::vector<QGraphicsView*> plots;  // drawn one under another, as vector graphics
  QString no_chart;                   // printed in the chart's place when there are no plots
  QString statistics_caption;
  QStringList statistics_titles;
  std::vector<QStringList> statistics_rows;
  // The records of the report, in table order: their period and meters are named, and they are
  // listed when `with_readings`.
  std::vector<int64_t> records;
  bool selection = false;  // the records are the grid's selection, not the whole table
  bool with_readings = true;
};

// Writes `report` of the records of `log` as an A4 PDF to `path`, through a temporary file beside
// it that takes the name only when complete: a failure leaves an older file as it was and no
// part of the new one. Throws Error ("Не удалось сохранить отчёт ...") on failure.
void WriteChartReport(const LogTable& log, const ChartReport& report, const QString& path);

}  // namespace ionlog
