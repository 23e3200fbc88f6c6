#include "log/ui/log_grid.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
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

}  // namespace

LogGrid::LogGrid(LogTableModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  setObjectName(QStringLiteral("IonRxDBGrid"));
  // The name tables use sub- and superscript digits and the macron: the fallback has them all.
  QFont grid_font;
  grid_font.setFamilies({QStringLiteral("Arial Unicode MS"), QStringLiteral("DejaVu Sans")});
  grid_font.setPixelSize(kFontPixelSize);
  setFont(grid_font);
  QFont title_font = grid_font;
  title_font.setBold(true);
  horizontalHeader()->setFont(title_font);
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(grid_font).height() + 6);
  verticalHeader()->setMinimumWidth(12);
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
