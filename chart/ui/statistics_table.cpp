/*
 * Turns series of readings into rows of text cells and hands the whole grid to the clipboard.
 * Statistics are either computed here, through an optional point filter, or passed in ready; both
 * ways end in the same filling step, which matches series, statistics and rows by index. The
 * clipboard text is read back from the cells, so it holds what was last shown, whichever rows are
 * selected.
 */
#include "chart/ui/statistics_table.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStringList>

#include "log/series/series_statistics.h"
#include "log/series/statistics_text.h"

namespace ionlog {
namespace {

// In the order of StatisticsTexts.
const QStringList& Titles() {
  static const QStringList titles = {
      QStringLiteral("Канал"),   QStringLiteral("Ед. изм."),  QStringLiteral("Число"),
      QStringLiteral("Среднее"), QStringLiteral("СКО"),       QStringLiteral("Минимум"),
      QStringLiteral("N мин."),  QStringLiteral("Максимум"),  QStringLiteral("N макс."),
      QStringLiteral("Первое"),  QStringLiteral("Последнее"), QStringLiteral("Дрейф в час")};
  return titles;
}

}  // namespace

StatisticsTable::StatisticsTable(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("StatisticsTable"));
  setColumnCount(static_cast<int>(Titles().size()));
  setHorizontalHeaderLabels(Titles());
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void StatisticsTable::Show(const ReadingSeriesSet& set,
                           const std::function<bool(const SeriesPoint&)>& counts) {
  // Collected in the order of the set, since the other overload pairs them with the series by
  // position. An empty filter can't be called, so it takes the unfiltered computation.
  std::vector<SeriesStatistics> stats;
  for (const ReadingSeries& series : set.series()) {
    stats.push_back(counts ? ComputeSeriesStatistics(series, counts)
                           : ComputeSeriesStatistics(series));
  }
  Show(set, stats);
}

// `stats` needs at least as many entries as the set has series: the index is not checked.
void StatisticsTable::Show(const ReadingSeriesSet& set,
                           const std::vector<SeriesStatistics>& stats) {
  setRowCount(static_cast<int>(set.series().size()));
  for (int row = 0; row < rowCount(); ++row) {
    const std::vector<std::string> texts = RoundedStatisticsTexts(
        set.series()[static_cast<std::size_t>(row)], stats[static_cast<std::size_t>(row)]);
    for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
      const QString text = QString::fromStdString(texts[static_cast<std::size_t>(column)]);
      // Cells are kept between calls and changed only when their text differs, so a repeated call
      // with equal results leaves the items untouched.
      QTableWidgetItem* cell = item(row, column);
      if (cell == nullptr) {
        cell = new QTableWidgetItem(text);
        if (column != 1) cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setItem(row, column, cell);
      } else if (cell->text() != text) {
        cell->setText(text);
      }
    }
  }
}

QString StatisticsTable::TabSeparatedText() const {
  QString text = Titles().join(QLatin1Char('\t')) + QLatin1Char('\n');
  for (int row = 0; row < rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < columnCount(); ++column) {
      const QTableWidgetItem* cell = item(row, column);
      // A cell without an item becomes an empty field, which keeps later columns under their
      // titles.
      cells << (cell != nullptr ? cell->text() : QString());
    }
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void StatisticsTable::CopyAll() const { QApplication::clipboard()->setText(TabSeparatedText()); }

void StatisticsTable::keyPressEvent(QKeyEvent* event) {
  // Handled before the base class, whose own copy would take just the current cell.
  if (event->matches(QKeySequence::Copy)) {
    CopyAll();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace ionlog
