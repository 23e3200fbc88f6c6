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
  setRowCount(static_cast<int>(set.series().size()));
  int row = 0;
  for (const ReadingSeries& series : set.series()) {
    const SeriesStatistics stats =
        counts ? ComputeSeriesStatistics(series, counts) : ComputeSeriesStatistics(series);
    const std::vector<std::string> texts = RoundedStatisticsTexts(series, stats);
    for (int column = 0; column < static_cast<int>(texts.size()); ++column) {
      auto* item = new QTableWidgetItem(QString::fromStdString(texts[column]));
      if (column != 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(row, column, item);
    }
    ++row;
  }
}

QString StatisticsTable::TabSeparatedText() const {
  QString text = Titles().join(QLatin1Char('\t')) + QLatin1Char('\n');
  for (int row = 0; row < rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < columnCount(); ++column) {
      const QTableWidgetItem* cell = item(row, column);
      cells << (cell != nullptr ? cell->text() : QString());
    }
    text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
  }
  return text;
}

void StatisticsTable::CopyAll() const { QApplication::clipboard()->setText(TabSeparatedText()); }

void StatisticsTable::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyAll();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace ionlog
