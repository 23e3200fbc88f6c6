/*
 * Turns a chart report into a paged PDF by measuring everything first and drawing afterwards. The
 * records give the column widths, those widths give the row heights, and LayOutReport and
 * SpreadRows turn the heights into row ranges per page, which the drawing loop follows. Measuring
 * and drawing wrap texts through the same TextBox on the same QPdfWriter, so each row takes the
 * room planned for it. The finished bytes pass through ReplacingFileDevice, whose Commit must come
 * last, after the painter has ended.
 */
#include "chart/ui/chart_report.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "chart/ui/plot_time.h"
#include "log/audit/audit_history.h"
#include "log/series/report_pages.h"
#include "log/table/log_schema.h"
#include "log/table/log_table.h"
#include "log/table/reading_text.h"
#include "platform/atomic_file.h"
#include "platform/error.h"

namespace ionlog {
namespace {

constexpr int kResolution = 600;     // dots per inch of the painter's coordinates
constexpr double kMarginMm = 18;     // on every side: well inside what printers reach
constexpr double kPaddingMm = 0.8;   // between a cell's border and its text
constexpr double kSlackMm = 0.2;     // added to a column's measured width
constexpr double kGapMm = 4;         // between the blocks of the first page
constexpr double kChartShare = 0.5;  // of a page's height, at most, for the chart
constexpr double kNoteShare = 0.35;  // of the width, at least, for the notes
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// Millimetres to painter units: an inch is 25.4 mm and 600 units, so the 4 mm gap becomes about
// 94.5.
double Mm(double mm) { return mm * kResolution / 25.4; }

[[noreturn]] void Fail(const QString& path, const QString& why) {
  throw Error(QStringLiteral("Не удалось сохранить отчёт %1: %2").arg(path, why).toStdString());
}

QString ReasonOf(const ReplaceFailure& failure) {
  return QString::fromLocal8Bit(failure.error.message());
}

// The PDF's bytes on their way into a temporary file beside the target, in pieces of about a
// megabyte; Commit puts the complete file in the target's place.
class ReplacingFileDevice : public QIODevice {
 public:
  // The device opens even if the writer has already failed to start, so the caller has to look at
  // failure() before painting.
  explicit ReplacingFileDevice(const std::string& target) : writer_(target) {
    open(QIODevice::WriteOnly);
  }
  // Bytes can only be appended here; a sequential device is never asked to seek back.
  bool isSequential() const override { return true; }
  const std::optional<ReplaceFailure>& failure() const { return writer_.failure(); }
  // The tail still pending, less than kPieceBytes, has to go to the writer first or the file would
  // lack its end. Call it once the painter has ended, because QPdfWriter writes its closing part
  // then.
  std::optional<ReplaceFailure> Commit() {
    PassOn();
    return writer_.Commit();
  }

 protected:
  qint64 readData(char* /*data*/, qint64 /*size*/) override { return -1; }
  // Takes the whole block into pending_ and reports it as written. If passing a piece on fails,
  // this call still returns `size`, and the next one returns -1.
  qint64 writeData(const char* data, qint64 size) override {
    if (writer_.failure()) return -1;
    pending_.append(data, static_cast<std::size_t>(size));
    if (pending_.size() >= kPieceBytes) PassOn();
    return size;
  }

 private:
  void PassOn() {
    writer_.Write(pending_);
    pending_.clear();
  }

  ReplacingFile writer_;
  std::string pending_;
};

// A stored text as a cell shows it: without the blanks around it, its line breaks kept.
QString CellText(const std::string& stored) {
  QString text = QString::fromUtf8(stored).trimmed();
  // The pair goes first: "a\r\nb" must give one break, while replacing its two characters singly
  // would give two. QTextLayout breaks lines at LineSeparator, not at '\n'.
  text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  text.replace(QLatin1Char('\r'), QChar::LineSeparator);
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  return text;
}

// A text in a box of a given width: wrapped at its words (anywhere in a word wider than the
// box), its line breaks kept. A line that fits is measured and drawn without a text layout,
// which is what most cells are.
class TextBox {
 public:
  // All measuring happens here, with the metrics of `device`, so that must be the device the box
  // is later drawn on. The width is fixed from then on; another width needs another box.
  TextBox(const QString& text, const QFont& font, QPaintDevice* device, double width,
          Qt::Alignment alignment = Qt::AlignLeft)
      : text_(text), font_(font), width_(width), alignment_(alignment) {
    const QFontMetricsF metrics(font, device);
    height_ = metrics.height();
    // Leaving here keeps layout_ null, which is how Draw knows that the text is a single plain
    // line of the height just set.
    if (!text.contains(QChar::LineSeparator) && metrics.horizontalAdvance(text) <= width) return;
    layout_ = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->beginLayout();
    double y = 0;
    // A line has no height until its width is set, so the width comes first and the next line's
    // position is summed from the heights. createLine returns an invalid line once the text is
    // used up.
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout_->endLayout();
    height_ = std::max(height_, y);
  }

  double height() const { return height_; }

  // `at` is the top-left corner of the box. The colour is the painter's current pen in both
  // branches; the plain branch also leaves its font set on the painter, so later direct drawing
  // must set its own.
  void Draw(QPainter& painter, QPointF at) const {
    if (layout_) {
      layout_->draw(&painter, at);
      return;
    }
    painter.setFont(font_);
    painter.drawText(QRectF(at, QSizeF(width_, height_)),
                     static_cast<int>(alignment_ | Qt::AlignTop), text_);
  }

 private:
  QString text_;
  QFont font_;
  double width_;
  Qt::Alignment alignment_;
  double height_ = 0;
  std::unique_ptr<QTextLayout> layout_;
};

// Widths are in painter units and include the padding on both sides. They stay 0 until
// PdfTable::SetWidths.
struct Column {
  QString title;
  Qt::Alignment alignment = Qt::AlignLeft;
  double width = 0;
};

// A table drawn row by row with its column titles on every page; the titles wrap at their words.
class PdfTable {
 public:
  PdfTable(std::vector<Column> columns, const QFont& font, const QFont& title_font,
           QPaintDevice* device)
      : columns_(std::move(columns)),
        font_(font),
        title_font_(title_font),
        device_(device),
        padding_(Mm(kPaddingMm)),
        border_(QColor(120, 120, 120)) {
    // About 4.7 units; a pen's default width of 1 would be 1/600 inch here, a line of some 0.04
    // mm.
    border_.setWidthF(Mm(0.2));
  }

  // The room a column needs for `text` on one line, borders and padding included (and a hair
  // more, so that the sum and difference of the padding never make it wrap).
  double CellWidth(const QString& text) const {
    return QFontMetricsF(font_, device_).horizontalAdvance(text) + 2 * padding_ + Mm(kSlackMm);
  }
  // The room a column's title needs with each of its words on a line of its own.
  double TitleWidth(std::size_t column) const {
    const QFontMetricsF metrics(title_font_, device_);
    double widest = 0;
    // A title of several words asks only for its longest one and wraps between them. In a narrower
    // column the wrapping would have to cut into a word.
    for (const QString& word : columns_[column].title.split(QLatin1Char(' '))) {
      widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest + 2 * padding_ + Mm(kSlackMm);
  }
  // Has to be called before any height is asked for or anything is drawn, since both wrap at these
  // widths. `widths` needs an entry for every column.
  void SetWidths(const std::vector<double>& widths) {
    for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].width = widths[i];
  }

  double TitleHeight() const {
    double height = 0;
    for (const Column& column : columns_) {
      height = std::max(height, Box(column, column.title, title_font_).height());
    }
    return height + 2 * padding_;
  }
  // The tallest cell decides. `cells` must hold a text for every column, an empty one where there
  // is nothing to show. The result is valid only for the current widths.
  double RowHeight(const QStringList& cells) const {
    double height = 0;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      height = std::max(height, Box(columns_[i], cells[static_cast<qsizetype>(i)], font_).height());
    }
    return height + 2 * padding_;
  }

  // Draws the titles with their top-left corner at `at`; returns their height.
  double DrawTitles(QPainter& painter, QPointF at) const {
    const double height = TitleHeight();
    QStringList titles;
    for (const Column& column : columns_) titles << column.title;
    // The grey goes down before the cells, otherwise it would cover their borders and texts.
    painter.fillRect(QRectF(at, QSizeF(Width(), height)), QColor(230, 230, 230));
    DrawCells(painter, at, titles, height, title_font_);
    return height;
  }
  // `height` sizes only the borders; the texts are wrapped anew. It must therefore be what
  // RowHeight gave for the same cells, or a long text would run out of its frame.
  void DrawRow(QPainter& painter, QPointF at, const QStringList& cells, double height) const {
    DrawCells(painter, at, cells, height, font_);
  }

 private:
  double Width() const {
    double width = 0;
    for (const Column& column : columns_) width += column.width;
    return width;
  }
  // The one place where a cell's text width is derived from its column, used for heights and for
  // drawing alike, so that a text breaks at the same words in both.
  TextBox Box(const Column& column, const QString& text, const QFont& font) const {
    return TextBox(text, font, device_, column.width - 2 * padding_, column.alignment);
  }
  void DrawCells(QPainter& painter, QPointF at, const QStringList& cells, double height,
                 const QFont& font) const {
    double x = at.x();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& column = columns_[i];
      painter.setPen(border_);
      painter.drawRect(QRectF(x, at.y(), column.width, height));
      painter.setPen(Qt::black);
      Box(column, cells[static_cast<qsizetype>(i)], font)
          .Draw(painter, QPointF(x + padding_, at.y() + padding_));
      x += column.width;
    }
  }

  std::vector<Column> columns_;
  QFont font_, title_font_;
  QPaintDevice* device_;
  double padding_;
  QPen border_;
};

// Scales `widths` in proportion so that they add up to `total`.
std::vector<double> Stretched(std::vector<double> widths, double total) {
  // Works in both directions: {100, 300} with a total of 800 becomes {200, 600}, and with 200 it
  // becomes {50, 150}. When the sum is zero the widths come back unchanged, which avoids a
  // division by zero.
  double sum = 0;
  for (double width : widths) sum += width;
  if (sum > 0) {
    for (double& width : widths) width *= total / sum;
  }
  return widths;
}

// The readings' columns: the grid's titles of these fields, in this order.
constexpr std::array<std::string_view, 9> kReadingFields = {kFieldN,    kFieldDate, kFieldTime,
                                                            kFieldChan, kFieldIon,  kFieldValue,
                                                            kFieldUnit, kFieldT,    kFieldNote};
// The notes must stay the last field: the width calculation handles the columns before this index
// and then appends the notes' width at the end.
constexpr std::size_t kNoteColumn = kReadingFields.size() - 1;

std::vector<Column> ReadingColumns() {
  std::vector<Column> columns;
  for (std::string_view field : kReadingFields) {
    Column column;
    for (const GridColumn& grid : kGridColumns) {
      if (grid.field == field)
        column.title =
            QString::fromUtf8(grid.title.data(), static_cast<qsizetype>(grid.title.size()));
    }
    // Numbers are aligned right so that their digits stand under one another. A field without an
    // entry in kGridColumns would keep an empty title.
    const bool number =
        field == kFieldN || field == kFieldChan || field == kFieldValue || field == kFieldT;
    column.alignment = number ? Qt::AlignRight : Qt::AlignLeft;
    columns.push_back(column);
  }
  return columns;
}

// The records' texts as the report reads them.
class RecordReader {
 public:
  // Field positions are looked up once here, not for every record. A negative one is kept as it
  // is, and Text then answers with an empty string.
  explicit RecordReader(const LogTable& log) : log_(log) {
    auto index = [&](std::string_view name) { return log.table().FieldIndex(name); };
    for (std::string_view field : kReadingFields) reading_indexes_.push_back(index(field));
    ndev_ = index(kFieldNdev);
    date_ = index(kFieldDate);
    time_ = index(kFieldTime);
  }

  // Replaces the texts of the record read before, so a reference from Text must not be kept across
  // this call.
  void Read(int64_t recno) { texts_ = log_.ReadRecordTexts(recno); }
  const std::string& Text(int index) const {
    static const std::string none;
    return index >= 0 && static_cast<std::size_t>(index) < texts_.size()
               ? texts_[static_cast<std::size_t>(index)]
               : none;
  }
  QStringList ReadingCells() const {
    QStringList cells;
    for (int index : reading_indexes_) cells << CellText(Text(index));
    return cells;
  }
  std::string FactoryNumber() const {
    // Trimmed so that the same number stored with different blanks around it is listed once, and a
    // blank one counts as empty.
    return QString::fromStdString(Text(ndev_)).trimmed().toStdString();
  }
  std::optional<int64_t> Moment() const { return ParseClockSeconds(Text(date_), Text(time_)); }

 private:
  const LogTable& log_;
  std::vector<int> reading_indexes_;
  int ndev_, date_, time_;
  std::vector<std::string> texts_;
};

// What the head says of the records: their period and their meters' factory numbers.
struct RecordFacts {
  std::optional<int64_t> first, last;
  std::vector<std::string> factory_numbers;  // each once, in the order met
};

QString FactsPeriod(const RecordFacts& facts) {
  // `first` and `last` are set together, so testing one is enough. A report with a single moment
  // shows it at both ends.
  if (!facts.first) return QStringLiteral("—");
  return MomentText(static_cast<double>(*facts.first)) + QStringLiteral(" – ") +
         MomentText(static_cast<double>(*facts.last));
}

QString FactsMeters(const RecordFacts& facts) {
  if (facts.factory_numbers.empty()) return QStringLiteral("—");
  QStringList numbers;
  for (const std::string& number : facts.factory_numbers) numbers << QString::fromStdString(number);
  return numbers.join(QStringLiteral(", "));
}

// The trail's columns and one row per change touching the report's records.
std::vector<Column> TrailColumns() {
  std::vector<Column> columns;
  for (const char* title :
       {"Время", "Пользователь", "Событие", "Запись", "Поле", "Было", "Стало"}) {
    columns.push_back(Column{QString::fromUtf8(title), Qt::AlignLeft, 0});
  }
  // The record numbers, aligned right like the numeric columns of the readings.
  columns[3].alignment = Qt::AlignRight;
  return columns;
}

// The records come by value because they are sorted here, while the report's own list must keep
// its order for the readings. Without a journal, or with an empty one, the result is empty and the
// report gets no such section.
std::vector<QStringList> TrailRows(const LogTable& log, std::vector<int64_t> records) {
  std::vector<QStringList> rows;
  const AuditHistory* history = log.audit_history();
  if (history == nullptr || history->empty()) return rows;
  std::sort(records.begin(), records.end());
  for (const AuditEntry* change : history->ChangesOf(records)) {
    const auto detail = [&](const char* key) {
      return QString::fromStdString(std::string(change->Detail(key).value_or("")));
    };
    // A clear concerns no single record, so it is shown as a range from 1 to its "records" detail:
    // 25 gives "1–25". A detail that is absent gives an empty text.
    const QString record = change->kind == audit_kind::kClear
                               ? QStringLiteral("1–") + detail("records")
                               : detail("record");
    // The seven cells follow the order of TrailColumns and have to be changed together with it.
    rows.push_back({QString::fromStdString(AuditTimeText(change->time)),
                    QString::fromStdString(change->by.user),
                    QString::fromStdString(AuditKindTitle(change->kind)), record, detail("field"),
                    CellText(std::string(change->Detail("old").value_or(""))),
                    CellText(std::string(change->Detail("new").value_or("")))});
  }
  return rows;
}

}  // namespace

void WriteChartReport(const LogTable& log, const ChartReport& report, const QString& path) {
  // Declared before the PDF writer and the painter, so that when an error is thrown they are
  // destroyed first and can still write to a living device. Without Commit those bytes never take
  // the target's place.
  ReplacingFileDevice device(path.toStdString());
  if (device.failure()) Fail(path, ReasonOf(*device.failure()));
  QPdfWriter pdf(&device);
  // Set before anything is measured: the page size, the font metrics and Mm() must all count in
  // the same units.
  pdf.setResolution(kResolution);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                QPageLayout::Millimeter));
  const QString title = report.table_name.isEmpty()
                            ? QStringLiteral("Отчёт")
                            : QStringLiteral("Отчёт по таблице %1").arg(report.table_name);
  pdf.setTitle(title);
  pdf.setCreator(QStringLiteral("IonLog"));
  QPainter painter;
  if (!painter.begin(&pdf)) Fail(path, QStringLiteral("PDF"));

  const QString family = QGuiApplication::font().family();
  const QFont title_font(family, 14, QFont::Bold);
  const QFont text_font(family, 10);
  const QFont caption_font(family, 10, QFont::Bold);
  const QFont table_font(family, 8);
  const QFont table_title_font(family, 8, QFont::Bold);
  // The room between the margins: 210 - 2 * 18 = 174 mm of A4, about 4110 units.
  const double page_width = pdf.width();
  const QFontMetricsF footer_metrics(table_font, &pdf);
  // The bottom of the page is kept for one footer line and 3 mm above it; all the page planning
  // below uses what remains.
  const double content_height = pdf.height() - footer_metrics.height() - Mm(3);

  // The records: their facts and the readings' column widths, then each row's height.
  RecordReader reader(log);
  RecordFacts facts;
  PdfTable readings(ReadingColumns(), table_font, table_title_font, &pdf);
  std::vector<double> widths(kReadingFields.size());
  // Starting from the titles keeps the columns readable even when there are no records or their
  // texts are short.
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = readings.TitleWidth(i);
  for (int64_t recno : report.records) {
    reader.Read(recno);
    if (const std::optional<int64_t> moment = reader.Moment()) {
      // The records come in table order, which need not be the order of time, so both ends are
      // compared for each. A record whose moment can't be read leaves the period alone.
      facts.first = facts.first ? std::min(*facts.first, *moment) : *moment;
      facts.last = facts.last ? std::max(*facts.last, *moment) : *moment;
    }
    const std::string number = reader.FactoryNumber();
    if (!number.empty() && std::find(facts.factory_numbers.begin(), facts.factory_numbers.end(),
                                     number) == facts.factory_numbers.end()) {
      facts.factory_numbers.push_back(number);
    }
    // The period and the meters are needed in any case; only the measuring of cells is skipped.
    if (!report.with_readings) continue;
    const QStringList cells = reader.ReadingCells();
    for (std::size_t i = 0; i < kNoteColumn; ++i) {
      widths[i] = std::max(widths[i], readings.CellWidth(cells[static_cast<qsizetype>(i)]));
    }
  }
  // The notes take what the other columns leave, and never less than their share.
  double others = 0;
  for (std::size_t i = 0; i < kNoteColumn; ++i) others += widths[i];
  // With a page width of 4110 the other columns get at most 65 %, 2671.5. If they need 2000, they
  // keep it and the notes get 2110; if they need 3000, they shrink to 2671.5 and the notes get
  // 1438.5.
  const double others_room = std::min(others, page_width * (1 - kNoteShare));
  widths.resize(kNoteColumn);
  widths = Stretched(widths, others_room);
  widths.push_back(page_width - others_room);
  readings.SetWidths(widths);

  ReportMeasures measures;
  measures.page_height = content_height;
  measures.with_readings = report.with_readings;
  if (report.with_readings) {
    measures.readings_title_height = readings.TitleHeight();
    measures.readings_rows.reserve(report.records.size());
    // A second reading of the records, because a row's height depends on the widths that are final
    // only now. The texts are read again instead of being held for all records at once.
    for (int64_t recno : report.records) {
      reader.Read(recno);
      measures.readings_rows.push_back(readings.RowHeight(reader.ReadingCells()));
    }
  }

  // The statistics as the window shows them, across the page.
  std::vector<Column> statistics_columns;
  for (qsizetype i = 0; i < report.statistics_titles.size(); ++i) {
    statistics_columns.push_back(
        Column{report.statistics_titles[i], i == 1 ? Qt::AlignLeft : Qt::AlignRight, 0});
  }
  PdfTable statistics(statistics_columns, table_font, table_title_font, &pdf);
  std::vector<double> statistics_widths(statistics_columns.size());
  for (std::size_t i = 0; i < statistics_widths.size(); ++i) {
    statistics_widths[i] = statistics.TitleWidth(i);
    // Each row must have a cell for every title, as it is indexed by column.
    for (const QStringList& row : report.statistics_rows) {
      statistics_widths[i] =
          std::max(statistics_widths[i], statistics.CellWidth(row[static_cast<qsizetype>(i)]));
    }
  }
  // Fills the page exactly. If the columns need more than the page has, they shrink and their
  // texts wrap, which is why the heights are taken afterwards.
  statistics.SetWidths(Stretched(statistics_widths, page_width));
  measures.statistics_title_height = statistics.TitleHeight();
  for (const QStringList& row : report.statistics_rows) {
    measures.statistics_rows.push_back(statistics.RowHeight(row));
  }

  // The head: title, facts, chart, the statistics' caption.
  const TextBox title_box(title, title_font, &pdf, page_width);
  std::vector<TextBox> fact_boxes;
  const QString records_fact =
      report.selection ? QStringLiteral("Выделенных записей: %1") : QStringLiteral("Записей: %1");
  for (const QString& fact :
       {QStringLiteral("Период: ") + FactsPeriod(facts),
        QStringLiteral("Заводской номер прибора: ") + FactsMeters(facts),
        QStringLiteral("Компьютер: ") + report.computer, records_fact.arg(report.records.size())}) {
    fact_boxes.emplace_back(fact, text_font, &pdf, page_width);
  }
  // The plots stand one under another, so the widest gives the width and the heights add up.
  double plots_width = 0, plots_height = 0;
  for (const QGraphicsView* plot : report.plots) {
    plots_width = std::max(plots_width, static_cast<double>(plot->viewport()->width()));
    plots_height += plot->viewport()->height();
  }
  const bool chart = plots_width > 0 && plots_height > 0;
  // One scale for all plots keeps their time axes lined up. For 900x500 in a width of 4110 and a
  // content height of 6000 it is min(4.57, 6), so the width decides; for 900x1000 it is min(4.57,
  // 3), and the chart is 2700 wide, centred at x = 705.
  const double scale =
      chart ? std::min(page_width / plots_width, content_height * kChartShare / plots_height) : 0;
  const TextBox no_chart_box(report.no_chart, text_font, &pdf, page_width, Qt::AlignHCenter);
  // The message has a gap above and below it; the drawing starts it one gap down and then advances
  // by this whole height.
  const double chart_height = chart ? plots_height * scale : no_chart_box.height() + 2 * Mm(kGapMm);
  const TextBox caption_box(report.statistics_caption, caption_font, &pdf, page_width);
  // This sum must match, step by step, how `y` advances when the head is drawn below. A spacing
  // changed in one place only would shift the tables against the planned page. The gap after the
  // caption is passed separately.
  double head_height = title_box.height() + Mm(2);
  for (const TextBox& box : fact_boxes) head_height += box.height();
  head_height += Mm(kGapMm) + chart_height + Mm(kGapMm) + caption_box.height();
  measures.head_height = head_height;
  measures.gap = Mm(1);

  const std::vector<ReportPage> pages = LayOutReport(measures);

  // The changes the table's journal records of these records, from a page of their own after
  // the rest; none, no section.
  const std::vector<QStringList> trail_rows = TrailRows(log, report.records);
  PdfTable trail(TrailColumns(), table_font, table_title_font, &pdf);
  const TextBox trail_caption(QStringLiteral("Журнал изменений"), caption_font, &pdf, page_width);
  std::vector<PageRows> trail_pages;
  std::vector<double> trail_heights;
  if (!trail_rows.empty()) {
    std::vector<double> trail_widths(TrailColumns().size());
    for (std::size_t i = 0; i < trail_widths.size(); ++i) {
      trail_widths[i] = trail.TitleWidth(i);
      for (const QStringList& row : trail_rows) {
        trail_widths[i] =
            std::max(trail_widths[i], trail.CellWidth(row[static_cast<qsizetype>(i)]));
      }
    }
    // The texts before and after a change take what the other columns leave, and never less
    // than their share; the others are never cut below what they need when that leaves it.
    constexpr std::size_t kTrailTexts = 2;
    // The first five of the seven columns; the last two hold the old and the new text.
    const std::size_t fixed = trail_widths.size() - kTrailTexts;
    double fixed_width = 0;
    for (std::size_t i = 0; i < fixed; ++i) fixed_width += trail_widths[i];
    const double fixed_room = std::min(fixed_width, page_width * (1 - kNoteShare));
    // Copied before the resize below drops them from trail_widths.
    std::vector<double> widths_of_texts(trail_widths.begin() + fixed, trail_widths.end());
    trail_widths.resize(fixed);
    trail_widths = Stretched(trail_widths, fixed_room);
    // The two texts share the remainder in proportion to what they need: 600 and 200 with 1600
    // left become 1200 and 400.
    for (double width : Stretched(widths_of_texts, page_width - fixed_room)) {
      trail_widths.push_back(width);
    }
    trail.SetWidths(trail_widths);
    for (const QStringList& row : trail_rows) trail_heights.push_back(trail.RowHeight(row));
    // The first page of this section has less room, as only that one carries the caption and the
    // gap after it.
    trail_pages =
        SpreadRows(trail_heights, trail.TitleHeight(),
                   content_height - trail_caption.height() - measures.gap, content_height);
  }
  // Each footer names the total, so all pages, the trail's included, have to be laid out before
  // the first is drawn.
  const std::size_t page_count = pages.size() + trail_pages.size();

  for (std::size_t page_index = 0; page_index < page_count; ++page_index) {
    // Beginning the painter has already started the first page; only the later ones are added
    // here.
    if (page_index > 0 && !pdf.newPage()) Fail(path, QStringLiteral("PDF"));
    // Keeps anything taller than the content area, a very long note for example, from running into
    // the footer.
    painter.setClipRect(QRectF(0, 0, page_width, content_height));
    painter.setPen(Qt::black);
    double y = 0;
    if (page_index >= pages.size()) {
      const std::size_t trail_page = page_index - pages.size();
      if (trail_page == 0) {
        trail_caption.Draw(painter, QPointF(0, y));
        y += trail_caption.height() + measures.gap;
      }
      const PageRows& rows = trail_pages[trail_page];
      if (rows.count > 0) y += trail.DrawTitles(painter, QPointF(0, y));
      for (std::size_t row = rows.first; row < rows.first + rows.count; ++row) {
        trail.DrawRow(painter, QPointF(0, y), trail_rows[row], trail_heights[row]);
        y += trail_heights[row];
      }
    }
    // A trail page gets an empty plan here, so that the blocks below add nothing to what was drawn
    // above.
    const ReportPage page = page_index < pages.size() ? pages[page_index] : ReportPage{};
    if (page.head) {
      title_box.Draw(painter, QPointF(0, y));
      y += title_box.height() + Mm(2);
      for (const TextBox& box : fact_boxes) {
        box.Draw(painter, QPointF(0, y));
        y += box.height();
      }
      y += Mm(kGapMm);
      if (chart) {
        const double x = (page_width - plots_width * scale) / 2;
        for (QGraphicsView* plot : report.plots) {
          const QRect source = plot->viewport()->rect();
          // A plot narrower than the widest keeps the common left edge and scale and ends earlier;
          // it is not stretched.
          const QRectF target(x, y, source.width() * scale, source.height() * scale);
          plot->render(&painter, target, source);
          y += target.height();
        }
      } else {
        no_chart_box.Draw(painter, QPointF(0, y + Mm(kGapMm)));
        y += chart_height;
      }
      painter.setPen(Qt::black);
      y += Mm(kGapMm);
      caption_box.Draw(painter, QPointF(0, y));
      y += caption_box.height() + measures.gap;
    }
    if (page.statistics) {
      y += statistics.DrawTitles(painter, QPointF(0, y));
      for (std::size_t row = page.statistics->first;
           row < page.statistics->first + page.statistics->count; ++row) {
        statistics.DrawRow(painter, QPointF(0, y), report.statistics_rows[row],
                           measures.statistics_rows[row]);
        y += measures.statistics_rows[row];
      }
    }
    if (page.readings) {
      y += readings.DrawTitles(painter, QPointF(0, y));
      for (std::size_t row = page.readings->first;
           row < page.readings->first + page.readings->count; ++row) {
        // Only this page's records are read again. `row` counts within the report's list and
        // serves both the record number and its measured height, which were filled in the same
        // order.
        reader.Read(report.records[row]);
        readings.DrawRow(painter, QPointF(0, y), reader.ReadingCells(),
                         measures.readings_rows[row]);
        y += measures.readings_rows[row];
      }
    }
    // The footer lies below the clipped area and would not show otherwise.
    painter.setClipping(false);
    painter.setPen(Qt::black);
    painter.setFont(table_font);
    painter.drawText(
        QRectF(0, pdf.height() - footer_metrics.height(), page_width, footer_metrics.height()),
        Qt::AlignHCenter | Qt::AlignBottom,
        QString::fromStdString(PageNumberText(page_index + 1, page_count)));
  }
  // Ending the painter makes QPdfWriter finish the document. Only then does the device hold all
  // the bytes that Commit puts in the target's place.
  if (!painter.end()) Fail(path, QStringLiteral("PDF"));
  if (const std::optional<ReplaceFailure> failure = device.Commit()) {
    Fail(path, ReasonOf(*failure));
  }
}

}  // namespace ionlog
