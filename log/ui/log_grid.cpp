#include "log/ui/log_grid.h"

#include <QAction>
#include <QCache>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "app/error_text.h"
#include "log/table/log_schema.h"
#include "log/ui/byte_limit_validator.h"
#include "log/ui/log_table_model.h"

namespace ionlog {
namespace {

constexpr int kFontPixelSize = 11;

// Digits of the log schema's numeric field behind a grid column; 0 for a text column.
int NumberDigits(std::string_view field) {
  for (const FieldDef& def : LogFieldDefs()) {
    if (def.name == field) return def.kind == FieldKind::kNumber ? def.size : 0;
  }
  return 0;
}

// The widest text a numeric field of `digits` places can hold in `metrics`: all places filled
// with the widest digit, or a minus sign and one place fewer.
int WidestNumberAdvance(const QFontMetrics& metrics, int digits) {
  int widest = 0;
  for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) {
    const QString places(digits, digit);
    widest = std::max({widest, metrics.horizontalAdvance(places),
                       metrics.horizontalAdvance(QLatin1Char('-') + places.left(digits - 1))});
  }
  return widest;
}

// Draws the focus frame of the current cell in red. The style's cell painting lays the text out
// anew for every cell on every paint; a grid repainted on each reading cannot afford that, so each
// cell's look is painted by the style once into a pixmap and then copied. The pixmaps are keyed by
// everything the style's painting depends on here (the model gives only the text and alignment).
class RedFocusDelegate : public QStyledItemDelegate {
 public:
  explicit RedFocusDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    looks_.setMaxCost(kLooksCostLimit);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool focused = option.state & QStyle::State_HasFocus;
    // The option is copied (fonts, palette, locale) only when the style must paint the cell.
    if (!PaintCachedLook(painter, option, index)) {
      QStyleOptionViewItem plain = option;
      plain.state &= ~QStyle::State_HasFocus;
      QStyledItemDelegate::paint(painter, plain, index);
    }
    if (index.data(LogTableModel::kTamperedRole).toBool()) {
      PaintCornerMark(painter, option.rect, kTamperedMarkColor);
    } else if (index.data(LogTableModel::kEditedRole).toBool()) {
      PaintCornerMark(painter, option.rect, kEditedMarkColor);
    }
    if (focused) {
      painter->save();
      painter->setPen(QPen(Qt::red, 1));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
  }

  // The editor of a text cell takes no more than its field holds.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    const auto* model = qobject_cast<const LogTableModel*>(index.model());
    auto* line_edit = qobject_cast<QLineEdit*>(editor);
    if (model != nullptr && line_edit != nullptr && model->TextByteLimit(index.column()) > 0) {
      new ByteLimitValidator(model->TextByteLimit(index.column()), line_edit);
    }
    return editor;
  }

  // A cell changed after it was logged: a small triangle in its top right corner, drawn over
  // the cached look so that the looks stay shared with unmarked cells. Orange for an edit
  // through the program, red for a change outside it that the check against the journal found
  // (the red one wins when both apply: the tooltip lists both).
  static void PaintCornerMark(QPainter* painter, const QRect& rect, const QColor& color) {
    const int size = std::min({kEditedMarkSize, rect.width(), rect.height()});
    const QPoint corner = rect.topRight();
    const QPoint triangle[] = {corner - QPoint(size - 1, 0), corner + QPoint(1, 0),
                               corner + QPoint(1, size)};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawPolygon(triangle, 3);
    painter->restore();
  }

  // Fonts, styles and palettes change the look of every cell.
  void ForgetLooks() { looks_.clear(); }

 private:
  static constexpr int kEditedMarkSize = 7;
  static constexpr QColor kEditedMarkColor{0xE0, 0x60, 0x00};
  static constexpr QColor kTamperedMarkColor{0xD0, 0x00, 0x00};
  // Bytes of pixmaps kept: several screens of cells.
  static constexpr qsizetype kLooksCostLimit = 16 * 1024 * 1024;

  struct LookKey {
    QString text;
    int alignment;
    int state;
    QSize size;
    qint64 palette;
    qreal pixel_ratio;
    bool operator==(const LookKey& other) const = default;
  };
  friend size_t qHash(const LookKey& key, size_t seed) {
    return qHashMulti(seed, key.text, key.alignment, key.state, key.size.width(), key.size.height(),
                      key.palette, key.pixel_ratio);
  }

  bool PaintCachedLook(QPainter* painter, const QStyleOptionViewItem& option,
                       const QModelIndex& index) const {
    // The pixmap stands for what lies under the cell too: only the plain background it fills.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view == nullptr || option.rect.isEmpty() ||
        painter->transform().type() > QTransform::TxTranslate) {
      return false;
    }
    const QWidget* viewport = view->viewport();
    const QBrush& background = viewport->palette().brush(viewport->backgroundRole());
    if (!viewport->autoFillBackground() || background.style() != Qt::SolidPattern) return false;
    const QStyle::State state = option.state & ~QStyle::State_HasFocus;
    LookKey key{index.data(Qt::DisplayRole).toString(),
                index.data(Qt::TextAlignmentRole).toInt(),
                static_cast<int>(state),
                option.rect.size(),
                option.palette.cacheKey() ^ (qint64{background.color().rgba()} << 1),
                painter->device()->devicePixelRatio()};
    const QPixmap* look = looks_.object(key);
    if (look == nullptr) {
      QPixmap pixmap(option.rect.size() * key.pixel_ratio);
      pixmap.setDevicePixelRatio(key.pixel_ratio);
      pixmap.fill(background.color());
      QStyleOptionViewItem at_origin = option;
      at_origin.state = state;
      at_origin.rect.moveTo(0, 0);
      {
        QPainter pixmap_painter(&pixmap);
        // What the table view paints under every cell before its delegate.
        view->style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &at_origin, &pixmap_painter,
                                     view);
        QStyledItemDelegate::paint(&pixmap_painter, at_origin, index);
      }
      const qsizetype cost =
          static_cast<qsizetype>(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
      auto* made = new QPixmap(std::move(pixmap));
      if (!looks_.insert(std::move(key), made, cost)) return false;  // too big; already deleted
      look = made;
    }
    painter->drawPixmap(option.rect.topLeft(), *look);
    return true;
  }

  mutable QCache<LookKey, QPixmap> looks_;
};

// Column titles wrapped onto up to three lines ("Размер- ность" breaks after the hyphen).
class WrappingHeader : public QHeaderView {
 public:
  static constexpr int kTitleLines = 3;

  explicit WrappingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setDefaultAlignment(Qt::AlignCenter);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = section;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    const QString title = model()->headerData(section, orientation()).toString();
    painter->save();
    painter->setFont(font());
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(rect.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, title);
    painter->restore();
  }

  // The titles do not show the selection, so a new current row (each appended reading) need not
  // repaint them all.
  void selectionChanged(const QItemSelection& /*selected*/,
                        const QItemSelection& /*deselected*/) override {}

  QSize sizeHint() const override {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(fontMetrics().lineSpacing() * kTitleLines + 4);
    return size;
  }
};

// A scroll bar that repaints only what its slider leaves and enters. Over a long table an appended
// row changes the range and the value on every reading while the slider keeps its pixels; over a
// short one the slider moves, but the groove and the arrows stay as they were.
class SteadyScrollBar : public QScrollBar {
 public:
  SteadyScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

 protected:
  void sliderChange(SliderChange change) override {
    const Look look = CurrentLook();
    const Look shown = std::exchange(shown_look_, look);
    if (change == SliderOrientationChange || look.empty != shown.empty) {
      QScrollBar::sliderChange(change);
    } else if (look.slider != shown.slider) {
      // Fusion's slider frame reaches a pixel beyond the slider's rectangle.
      constexpr int kMargin = 4;
      update(look.slider.united(shown.slider).adjusted(-kMargin, -kMargin, kMargin, kMargin));
    }
  }

  // A resize or a new style moves the slider without a slider change, and repaints everything.
  void paintEvent(QPaintEvent* event) override {
    if (event->rect().contains(rect())) shown_look_ = CurrentLook();
    QScrollBar::paintEvent(event);
  }

 private:
  // What the style's painting depends on besides the widget's size, state and palette: the
  // slider's place, and whether there is anything to scroll (Fusion and Windows paint the same
  // pixels for the first and the last value while the slider stays put).
  struct Look {
    QRect slider;
    bool empty = false;
    bool operator==(const Look& other) const = default;
  };

  Look CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        minimum() == maximum()};
  }

  Look shown_look_;
};

}  // namespace

LogGrid::LogGrid(LogTableModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  setObjectName(QStringLiteral("IonRxDBGrid"));
  // Without "Arial Unicode MS" fontconfig would put a wide substitute in its place, so Arial
  // (or its metric twin) is asked for instead. Glyphs of the name tables that it lacks (sub- and
  // superscript digits, the macron) come from the system's fallback fonts (DejaVu Sans, a
  // dependency of the package). A families list would let the substitute win again.
  const QString primary = QFontDatabase::hasFamily(QStringLiteral("Arial Unicode MS"))
                              ? QStringLiteral("Arial Unicode MS")
                              : QStringLiteral("Arial");
  QFont grid_font(primary);
  grid_font.setPixelSize(kFontPixelSize);
  setFont(grid_font);
  setHorizontalHeader(new WrappingHeader(this));
  setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
  QFont title_font = grid_font;
  title_font.setBold(true);
  horizontalHeader()->setFont(title_font);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(grid_font).height() + 6);
  verticalHeader()->setFixedWidth(12);  // a narrow row indicator; the record number is N
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  delegate_ = new RedFocusDelegate(this);
  setItemDelegate(delegate_);
  // The view's own grid lines go through the pen stroker pixel by pixel; paintEvent() fills them
  // instead. The grid stays on so that cells keep their room for the lines.
  setGridStyle(Qt::NoPen);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);

  delete_action_ = new QAction(QStringLiteral("Удалить запись"), this);
  delete_action_->setObjectName(QStringLiteral("DeleteRecordAction"));
  delete_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
  delete_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(delete_action_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(delete_action_, &QAction::triggered, this, &LogGrid::DeleteCurrentRecord);

  setModel(model_);
  ApplyColumns();
  connect(model_, &QAbstractItemModel::modelReset, this, &LogGrid::ApplyColumns);
  connect(model_, &LogTableModel::currentRowChanged, this, &LogGrid::FollowTableCurrent);
  connect(model_, &LogTableModel::auditMarksChanged, viewport(), qOverload<>(&QWidget::update));
  connect(
      selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) {
        if (following_table_ || !current.isValid()) return;
        ReportErrors([&] { model_->log_table()->SetCurrent(model_->RecNoOfRow(current.row())); });
      });
}

void LogGrid::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (showGrid()) PaintGridLines(event->region());
}

void LogGrid::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::StyleChange) {
    if (delegate_ != nullptr) static_cast<RedFocusDelegate*>(delegate_)->ForgetLooks();
  }
  QTableView::changeEvent(event);
  // Before the model is set there are no columns to size.
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) &&
      model() != nullptr) {
    ApplyColumns();
  }
}

// The lines QTableView draws with a solid pen, at the same places: under each row and at the
// right of each column, within the painted area and no further than the last row and column.
void LogGrid::PaintGridLines(const QRegion& region) {
  const QHeaderView* rows = verticalHeader();
  const QHeaderView* columns = horizontalHeader();
  if (rows->count() == 0 || columns->count() == 0) return;
  const bool right_to_left = isRightToLeft();
  const int x = columns->length() - columns->offset() - (right_to_left ? 0 : 1);
  const int y = rows->length() - rows->offset() - 1;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QColor color = QColor::fromRgba(
      static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  QPainter painter(viewport());
  for (QRect area : region) {
    area.setBottom(qMin(area.bottom(), y));
    if (right_to_left) {
      area.setLeft(qMax(area.left(), viewport()->width() - x));
    } else {
      area.setRight(qMin(area.right(), x));
    }
    if (!area.isValid()) continue;
    int left = columns->visualIndexAt(area.left());
    int right = columns->visualIndexAt(area.right());
    if (right_to_left) std::swap(left, right);
    if (left == -1) left = 0;
    if (right == -1) right = columns->count() - 1;
    int bottom = rows->visualIndexAt(area.bottom());
    if (bottom == -1) bottom = rows->count() - 1;
    const int top = rows->visualIndexAt(area.top());
    if (top == -1 || top > bottom) continue;
    for (int visual = top; visual <= bottom; ++visual) {
      const int row = rows->logicalIndex(visual);
      if (rows->isSectionHidden(row)) continue;
      const int line_y = rowViewportPosition(row) + rowHeight(row) - 1;
      painter.fillRect(QRect(area.left(), line_y, area.width(), 1), color);
    }
    for (int visual = left; visual <= right; ++visual) {
      const int column = columns->logicalIndex(visual);
      if (columns->isSectionHidden(column)) continue;
      int line_x = columnViewportPosition(column);
      if (!right_to_left) line_x += columnWidth(column) - 1;
      painter.fillRect(QRect(line_x, area.top(), 1, area.height()), color);
    }
  }
}

void LogGrid::ShowAllColumns() {
  all_columns_shown_ = true;
  for (int column = 0; column < kGridColumnCount; ++column) setColumnHidden(column, false);
}

void LogGrid::DeleteCurrentRecord() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  ReportErrors([&] { model_->DeleteRow(current.row()); });
}

void LogGrid::CommitOpenEdit() {
  if (state() != EditingState) return;
  // The editor is a child of the viewport; the view passes over widgets that are no editor of
  // its own.
  for (QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    commitData(child);
    closeEditor(child, QAbstractItemDelegate::NoHint);
  }
}

void LogGrid::SetErrorHandler(std::function<void(const QString&)> handler) {
  error_handler_ = handler;
  model_->SetErrorHandler(std::move(handler));
}

void LogGrid::FollowTableCurrent(int row) {
  // An open editor keeps its cell: making another row current would end the edit and send the
  // rest of the typing into that row (a reading appended while the operator writes a note). The
  // table's cursor goes back to the edited record instead. The newest record does not become
  // current when the edit ends either: Enter, Tab or a click put the cursor where the operator
  // wants it, and the next reading that arrives with no edit open makes its record current.
  if (state() == EditingState) {
    const int edited = currentIndex().row();
    if (edited >= 0) {
      ReportErrors([&] { model_->log_table()->SetCurrent(model_->RecNoOfRow(edited)); });
    }
    return;
  }
  following_table_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
  } else {
    MoveCurrentRow(row);
  }
  following_table_ = false;
}

void LogGrid::MoveCurrentRow(int row) {
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex target = model_->index(row, column);
  if (selectionMode() == QAbstractItemView::SingleSelection) {
    setCurrentIndex(target);
  } else {
    // The view's own choice would follow the keyboard's modifiers (Shift still down after a
    // Shift+click extends the selection to every new reading).
    int selected_rows = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
      selected_rows += range.height();
    }
    selectionModel()->setCurrentIndex(
        target, selected_rows > 1
                    ? QItemSelectionModel::NoUpdate
                    : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  scrollTo(currentIndex());
}

void LogGrid::ShowRecord(int64_t recno) {
  const int row = model_->RowOfRecNo(recno);
  if (row < 0) return;
  ReportErrors([&] { model_->log_table()->SetCurrent(recno); });
  following_table_ = true;
  MoveCurrentRow(row);
  following_table_ = false;
}

void LogGrid::ApplyColumns() {
  // A model reset forgets the header's sizes and hidden sections, so they are set again.
  for (int column = 0; column < kGridColumnCount; ++column) {
    setColumnWidth(column, ColumnWidth(column));
    setColumnHidden(column, !all_columns_shown_ && !kGridColumns[column].shown_normally);
  }
}

int LogGrid::ColumnWidth(int column) const {
  const GridColumn& design = kGridColumns[column];
  const int digits = NumberDigits(design.field);
  if (digits == 0) return design.width;
  // A number is never cut: the design width grows when the font's digits do not fit in it. The
  // cell loses the style's text margins on both sides and one pixel to the grid line.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
  return std::max(design.width, WidestNumberAdvance(fontMetrics(), digits) + margins + 1);
}

void LogGrid::ReportErrors(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    if (error_handler_) error_handler_(QString::fromStdString(ErrorBoxText(error)));
  }
}

}  // namespace ionlog
