#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QAction;

namespace ionlog {

class ChartWindow;
class Dialogs;
class LogGrid;
class LogTableModel;
class QtDialogs;
class TMainForm;

// The main menu's entry "&График..." (Ctrl+G) and the chart window it opens, joined to the grid:
// a clicked point makes its record current, and while the chart is open the grid selects several
// rows (Shift, Ctrl), which the chart marks and counts alone in its statistics. With the chart
// closed the grid selects one row, as it always does. Made after the window and gone before it.
class ChartEntry : public QObject {
 public:
  // `dialogs` answers the chart's save dialog; null: the real one.
  explicit ChartEntry(TMainForm& form, Dialogs* dialogs = nullptr);
  ~ChartEntry() override;

  QAction* action() const { return action_; }
  // The open chart window, or null.
  ChartWindow* window() const;
  void OpenChart();

 private:
  void SendSelection();
  void ChartGone();

  TMainForm& form_;
  std::unique_ptr<QtDialogs> own_dialogs_;
  Dialogs* dialogs_;
  LogGrid* grid_;
  LogTableModel* model_;
  QAction* action_;
  QPointer<ChartWindow> window_;
  // The grid's notices to the open chart, cut before the grid is touched again.
  std::vector<QMetaObject::Connection> grid_links_;
};

}  // namespace ionlog
