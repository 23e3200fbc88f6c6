// Built only with the chart window (IONLOG_BUILD_CHART).
#ifdef IONLOG_HAVE_CHART

#include "app/ui/chart_entry.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "app/ui/main_form.h"
#include "chart/ui/chart_window.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "widgets/dialogs.h"
#include "widgets/guarded.h"

namespace ionlog {

// The grid is looked up among the form's children and its model is read at once, so the form must
// have built its grid and menu bar before this runs.
ChartEntry::ChartEntry(TMainForm& form, Dialogs* dialogs)
    : form_(form),
      own_dialogs_(dialogs == nullptr ? std::make_unique<QtDialogs>() : nullptr),
      dialogs_(dialogs != nullptr ? dialogs : own_dialogs_.get()),
      grid_(form.findChild<LogGrid*>()),
      model_(qobject_cast<LogTableModel*>(grid_->model())) {
  // Beside the mode command: both stay at hand while the meter is read.
  action_ = new QAction(QStringLiteral("&График..."), form.menuBar());
  // Before the help menu, which stays last in the bar.
  const auto* help = form.menuBar()->findChild<QMenu*>(QStringLiteral("MHelp"));
  // With a null position insertAction appends, so the entry lands at the end of the bar when no
  // help menu is found.
  form.menuBar()->insertAction(help != nullptr ? help->menuAction() : nullptr, action_);
  action_->setObjectName(QStringLiteral("MChart"));
  action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(action_, &QAction::triggered, this, Guarded(&form, dialogs_, [this] { OpenChart(); }));
}

// Deleting an open window emits destroyed, so ChartGone still runs here and uses the grid, which
// must therefore outlive this object.
ChartEntry::~ChartEntry() {
  delete window_.data();
  delete action_;
}

ChartWindow* ChartEntry::window() const { return window_.data(); }

void ChartEntry::OpenChart() {
  // Closing deletes the window and nulls the pointer, so the next call builds and links a new one;
  // while one is open, it is only brought to the front.
  if (window_ == nullptr) {
    window_ = new ChartWindow(form_.log_table(), dialogs_);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    window_->setAttribute(Qt::WA_QuitOnClose, false);  // the main window ends the program
    connect(window_, &ChartWindow::recordClicked, this, [this](int64_t recno) {
      Guarded(&form_, dialogs_, [this, recno] { grid_->ShowRecord(recno); })();
    });
    connect(window_, &QObject::destroyed, this, &ChartEntry::ChartGone);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A model reset drops the selection without selectionChanged, hence the second link. Both are
    // kept so that ChartGone can cut them.
    grid_links_ = {
        connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &ChartEntry::SendSelection),
        connect(model_, &QAbstractItemModel::modelReset, this, &ChartEntry::SendSelection)};
    // The links report later changes only, so the rows already selected are sent once here.
    SendSelection();
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// Flattens the selected ranges into record numbers: rows 2 to 4 and row 7 give four entries, in
// the order of the ranges. An empty selection sends an empty list.
void ChartEntry::SendSelection() {
  if (window_.isNull()) return;
  std::vector<int64_t> recnos;
  for (const QItemSelectionRange& range : grid_->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      recnos.push_back(model_->RecNoOfRow(row));
    }
  }
  window_->SetSelectedRecords(std::move(recnos));
}

// The links go first, so the selection changes below no longer call SendSelection. Changing the
// mode does not trim an existing selection, so it is cleared and rebuilt: with rows 2 to 5
// selected and 5 current, only row 5 stays.
void ChartEntry::ChartGone() {
  for (const QMetaObject::Connection& link : grid_links_) disconnect(link);
  grid_links_.clear();
  // Back to one selected row: the current one.
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  const QModelIndex current = grid_->currentIndex();
  grid_->clearSelection();
  if (current.isValid()) {
    grid_->selectionModel()->select(current,
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

}  // namespace ionlog

#endif  // IONLOG_HAVE_CHART
