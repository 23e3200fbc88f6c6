#include "log/ui/log_grid.h"

#include <QAction>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <exception>

#include "log/log_schema.h"
#include "log/ui/log_table_model.h"

namespace ionlog {
namespace {

constexpr int kFontPixelSize = 11;

// Draws the focus frame of the current cell in red.
class RedFocusDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    const bool focused = plain.state & QStyle::State_HasFocus;
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (focused) {
      painter->save();
      painter->setPen(QPen(Qt::red, 1));
      painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
      painter->restore();
    }
  }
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

  QSize sizeHint() const override {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(fontMetrics().lineSpacing() * kTitleLines + 4);
    return size;
  }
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
  QFont title_font = grid_font;
  title_font.setBold(true);
  horizontalHeader()->setFont(title_font);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(grid_font).height() + 6);
  verticalHeader()->setFixedWidth(12);  // a narrow row indicator; the record number is N
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setItemDelegate(new RedFocusDelegate(this));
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
  connect(
      selectionModel(), &QItemSelectionModel::currentRowChanged, this,
      [this](const QModelIndex& current) {
        if (following_table_ || !current.isValid()) return;
        ReportErrors([&] { model_->log_table()->SetCurrent(model_->RecNoOfRow(current.row())); });
      });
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

void LogGrid::SetErrorHandler(std::function<void(const QString&)> handler) {
  error_handler_ = handler;
  model_->SetErrorHandler(std::move(handler));
}

void LogGrid::FollowTableCurrent(int row) {
  following_table_ = true;
  if (row < 0) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
  } else {
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(model_->index(row, column));
    scrollTo(currentIndex());
  }
  following_table_ = false;
}

void LogGrid::ApplyColumns() {
  // A model reset forgets the header's sizes and hidden sections, so they are set again.
  for (int column = 0; column < kGridColumnCount; ++column) {
    setColumnWidth(column, kGridColumns[column].width);
    setColumnHidden(column, !all_columns_shown_ && !kGridColumns[column].shown_normally);
  }
}

void LogGrid::ReportErrors(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& error) {
    if (error_handler_) error_handler_(QString::fromUtf8(error.what()));
  }
}

}  // namespace ionlog
