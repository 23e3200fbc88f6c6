/*
 * Builds the main window's widgets and connects its menu entries to handlers, which work on the
 * log table or pass the task to a collaborator. The constructor fixes the order: table and model,
 * then menu, panel and status bar, then the collaborators that receive pointers to those widgets,
 * then the connections. News comes back in two ways: the table's observer calls set the caption,
 * and callbacks given to the collaborators connect port entries and lock the command controls. The
 * destructor takes the parts down by hand, since the default order would not suit them.
 */
#include "app/ui/main_form.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/program_names.h"
#include "app/ui/acquisition_control.h"
#include "app/ui/audit_check.h"
#include "app/ui/export_commands.h"
#include "app/ui/mirror_panel.h"
#include "app/ui/port_controls.h"
#include "app/ui/status_lamp.h"
#include "app/ui/window_settings.h"
#include "device/acquisition/reading_interval.h"
#include "log/export/export_format.h"
#include "log/ui/log_grid.h"
#include "log/ui/log_table_model.h"
#include "widgets/close_up_combo_box.h"
#include "widgets/fitting_push_button.h"
#include "widgets/guarded.h"

namespace ionlog {
namespace {

// Pixel sizes matched to the fixed coordinates in BuildPanel: the rightmost control there starts
// at 960 and is 80 wide, so it ends at 1040, inside the 1072 of the client area.
constexpr int kClientWidth = 1072;
constexpr int kClientHeight = 575;
constexpr int kPanel1Height = 56;
constexpr int kStatusBarHeight = 23;
constexpr int kStatusPanelWidth = 80;
constexpr int kMillisecondsPerSecond = 1000;

// Reads the bytes as UTF-8 and passes the length, so the view needs no terminating null.
QString FromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Font of the spin edit and the drop-down lists.
QFont ListFont() {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(15);
  return font;
}

// Returns the widget with its own type, so that creating, naming, placing and storing it fit in
// one expression. The coordinates are relative to the parent, and they hold because Panel1 has no
// layout that would move its children.
template <typename W>
W* Place(W* widget, const char* name, int x, int y, int w, int h) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, w, h);
  return widget;
}

// The menu owns the new action. The default key sequence is empty, which means no shortcut.
QAction* AddEntry(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut = QKeySequence()) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcut(shortcut);
  return action;
}

void AddSeparator(QMenu* menu, const char* name) {
  menu->addSeparator()->setObjectName(QString::fromLatin1(name));
}

// A disabled top-level menu can be neither opened nor reached through its entries' shortcuts.
void SetMenuEnabled(QMenu* menu, bool enabled) {
  menu->menuAction()->setEnabled(enabled);
  // Enabling turns on every entry present, with no memory of one that was disabled by itself
  // before. Entries added later are not covered until the next call.
  for (QAction* action : menu->actions()) action->setEnabled(enabled);
}

}  // namespace

TMainForm::TMainForm(MainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
  // Either the caller's dialogs are used, and stay the caller's, or a set owned by the window. The
  // rest of the class goes through dialogs_ and need not know which.
  if (options_.dialogs == nullptr) own_dialogs_ = std::make_unique<QtDialogs>();
  dialogs_ = options_.dialogs != nullptr ? options_.dialogs : own_dialogs_.get();
  // The fallback own_settings_ and the storage it points to are declared before log_table_, so
  // they exist by now and are destroyed after it.
  log_table_ = std::make_unique<LogTable>(
      options_.data_folder, options_.settings != nullptr ? options_.settings : &own_settings_,
      options_.clock);
  model_ = std::make_unique<LogTableModel>(log_table_.get());
  // The table keeps a plain pointer to the window, which is why the destructor has to unregister
  // it.
  log_table_->AddObserver(this);

  setObjectName(QStringLiteral("MainForm"));
  QFont form_font(QStringLiteral("Arial"));
  form_font.setPixelSize(12);  // the design sizes of the controls assume a small font
  setFont(form_font);
  setWindowTitle(FromStd(kNoTableCaption));
  QStringList save_filters;
  // The filters keep the order of ExportFormats, so that an index returned by the save dialog can
  // be turned back into its format.
  for (const ExportFormat& format : ExportFormats()) save_filters << FromStd(format.filter);
  sddba_ = {QStringLiteral("Save file as"), save_filters, 1, {}, {}};
  oddba_ = {QStringLiteral("Open existing file"),
            {QStringLiteral("DBF files (*.dbf)")},
            0,
            {},
            QStringLiteral("dbf")};

  // BuildPanel needs model_ for the grid, and MakeCollaborators needs the widgets of all three
  // build steps. The connections come after that, because the handlers reach through the
  // collaborators' pointers, which are null until then.
  BuildMenu();
  BuildPanel();
  BuildStatusBar();
  resize(kClientWidth, kClientHeight);
  MakeCollaborators();
  ConnectFileMenu();
  ConnectPortControls();
  ConnectExportControls();
  ConnectAcquisitionControls();
  FormCreate();
}

// Child widgets are normally deleted by the base class destructor, which runs after the members
// are gone. Left to that, the grid would outlive model_ and log_table_; hence the explicit steps
// here, taken while all members still exist.
TMainForm::~TMainForm() {
  // No worker may outlive the window, its table or the hand-over.
  acquisition_->Shutdown();
  // The grid goes first: it reaches the model, which reaches the table.
  delete grid_;
  // Unregistered while the table is still alive, so that nothing it does during its own
  // destruction calls into a window half gone.
  log_table_->RemoveObserver(this);
}

void TMainForm::BuildMenu() {
  menuBar()->setObjectName(QStringLiteral("MMain"));
  m_file_ = menuBar()->addMenu(QStringLiteral("&File"));
  m_file_->setObjectName(QStringLiteral("MFile"));
  mi_new_ = AddEntry(m_file_, "MINew", QStringLiteral("&New"));
  AddSeparator(m_file_, "N0");
  mi_open_ =
      AddEntry(m_file_, "MIOpen", QStringLiteral("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O));
  menu_item1_ = AddEntry(m_file_, "MenuItem1", QStringLiteral("&Save as ..."));
  mi_history_ = AddEntry(m_file_, "MIHistory", QStringLiteral("История изменений..."));
  mi_close_ = AddEntry(m_file_, "MIClose", QStringLiteral("&Close"));
  AddSeparator(m_file_, "N1");
  mi_quit_ =
      AddEntry(m_file_, "MIQuit", QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q));

  m_ports_ = menuBar()->addMenu(QStringLiteral("&Ports..."));
  m_ports_->setObjectName(QStringLiteral("MPorts"));
  AddEntry(m_ports_, "MIRefreshP", QStringLiteral("&Refresh"));
  AddSeparator(m_ports_, "N3");

  m_baud_rate_ = menuBar()->addMenu(QStringLiteral("&Baud rate"));
  m_baud_rate_->setObjectName(QStringLiteral("MBaudRate"));
  // Only the menu's title is hidden. The menu itself is still built, handed to PortControls and
  // switched by SetMenuEnabled.
  m_baud_rate_->menuAction()->setVisible(false);
  // The exclusive group keeps at most one rate checked: checking another entry clears the previous
  // one.
  auto* baud_group = new QActionGroup(m_baud_rate_);
  baud_group->setExclusive(true);
  for (const char* rate : {"250000", "125000", "19200", "9600"}) {
    // The object name is built from the rate, as in "MIBaud19200". The temporary string lives
    // until the call ends, and AddEntry makes its own copy of the name.
    QAction* entry =
        AddEntry(m_baud_rate_, ("MIBaud" + std::string(rate)).c_str(), QString::fromLatin1(rate));
    entry->setCheckable(true);
    entry->setActionGroup(baud_group);
    // Compared as string_view, since comparing two char pointers would compare addresses instead
    // of text.
    entry->setChecked(std::string_view(rate) == "9600");
  }

  // A plain action on the bar, not a menu, so it is enabled directly and not through
  // SetMenuEnabled.
  m_mode_ = menuBar()->addAction(QStringLiteral("&Mode"));
  m_mode_->setObjectName(QStringLiteral("MMode"));

  // Last in the bar; the chart's entry goes before it.
  m_help_ = menuBar()->addMenu(QStringLiteral("&?"));
  m_help_->setObjectName(QStringLiteral("MHelp"));
  mi_about_ = AddEntry(m_help_, "MIAbout", QStringLiteral("О программе..."));
}

// Lays out two areas: Panel1 with fixed height and hand-placed controls, and below it Panel2 with
// the grid. Parents own the widgets, so the members are plain pointers.
void TMainForm::BuildPanel() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  panel1_ = new QWidget(central);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setFixedHeight(kPanel1Height);
  QWidget* p = panel1_;
  start_button_ =
      Place(new FittingPushButton(QStringLiteral("Пуск"), p), "StartButton", 8, 14, 70, 25);
  stop_button_ =
      Place(new FittingPushButton(QStringLiteral("Стоп"), p), "StopButton", 85, 14, 70, 25);
  lamp_ = Place(new StatusLamp(p), "PanelStatus", 168, 17, 20, 20);
  dev_mode_button_ = Place(new FittingPushButton(QStringLiteral("Режим/ Размерность/ Канал"), p),
                           "DevModeButton", 200, 14, 164, 25);
  Place(new QLabel(QStringLiteral("Интервал"), p), "IntervalLabel", 376, 20, 57, 17);
  interval_spin_edit_ = Place(new QSpinBox(p), "IntervalSpinEdit", 432, 14, 56, 25);
  interval_spin_edit_->setRange(kMinReadingIntervalSeconds, kMaxReadingIntervalSeconds);
  // The spin edit starts at the lowest interval, the same value the timer is given at the end of
  // this function.
  interval_spin_edit_->setValue(kMinReadingIntervalSeconds);
  interval_spin_edit_->setFont(ListFont());
  clear_grid_button_ = Place(new FittingPushButton(QStringLiteral("Очистить"), p),
                             "ClearGridButton", 536, 14, 70, 25);
  copy_grid_button_ = Place(new FittingPushButton(QStringLiteral("Копировать"), p),
                            "CopyGridButton", 612, 14, 70, 25);
  save_grid_button_ = Place(new FittingPushButton(QStringLiteral("Сохранить"), p), "SaveGridButton",
                            688, 14, 70, 25);
  Place(new QLabel(QStringLiteral("Порт"), p), "PortLabel", 776, 20, 33, 17);
  port_combo_box_ = Place(new CloseUpComboBox(p), "PortComboBox", 808, 14, 83, 25);
  port_combo_box_->setEditable(false);
  port_combo_box_->setFont(ListFont());
  Place(new QLabel(QStringLiteral("Скорость"), p), "BaudRateLabel", 904, 20, 57, 17)->hide();
  baud_rate_combo_box_ = Place(new CloseUpComboBox(p), "BaudRateComboBox", 960, 14, 80, 25);
  baud_rate_combo_box_->setEditable(false);
  baud_rate_combo_box_->setFont(ListFont());
  // The list ends with two blank entries, one of two spaces at index 4 and an empty one at index
  // 5. Code that turns the current text into a number has to allow for them.
  baud_rate_combo_box_->addItems({QStringLiteral("250000"), QStringLiteral("125000"),
                                  QStringLiteral("19200"), QStringLiteral("9600"),
                                  QStringLiteral("  "), QString()});
  baud_rate_combo_box_->setCurrentIndex(0);
  // Hidden but still in use: PortControls and AcquisitionControl both receive this list, so it
  // cannot simply be removed.
  baud_rate_combo_box_->hide();
  layout->addWidget(panel1_);

  auto* panel2 = new QWidget(central);
  panel2->setObjectName(QStringLiteral("Panel2"));
  auto* panel2_layout = new QVBoxLayout(panel2);
  panel2_layout->setContentsMargins(0, 0, 0, 0);
  grid_ = new LogGrid(model_.get(), panel2);
  // The grid reports its errors as text through this callback and so needs no knowledge of the
  // dialogs.
  grid_->SetErrorHandler([this](const QString& text) { ShowError(text); });
  panel2_layout->addWidget(grid_);
  // The stretch of 1 gives the grid all height left over by Panel1, which keeps its 56 pixels when
  // the window grows.
  layout->addWidget(panel2, 1);
  setCentralWidget(central);

  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("Timer1"));
  // QTimer counts milliseconds while the limits are in seconds: 2 seconds, for instance, would be
  // 2000. The timer is only prepared here, not started.
  timer_->setInterval(kMinReadingIntervalSeconds * kMillisecondsPerSecond);
}

// Makes three labels of 80 pixels each. The first keeps the fixed text "Status:", the second is
// handed to AcquisitionControl for the worker's state, and the third shows the extended view text
// once a table is opened.
void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar1"));
  bar->setFixedHeight(kStatusBarHeight);
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < 3; ++i) {
    status_panels_[i] = new QLabel(bar);
    // Object names count from 1 and the array from 0: status_panels_[2] is "StatusPanel3".
    status_panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
    status_panels_[i]->setFixedWidth(kStatusPanelWidth);
    status_panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(status_panels_[i]);
  }
  status_panels_[0]->setText(QStringLiteral("Status:"));
}

void TMainForm::MakeCollaborators() {
  // The callback lets PortControls make menu entries whose clicks arrive at this window. The entry
  // is captured by value, so each click passes on its own action.
  ports_ = std::make_unique<PortControls>(
      PortControls::Widgets{m_ports_, port_combo_box_, m_baud_rate_, baud_rate_combo_box_},
      options_.list_serial_ports, [this](QAction* entry) {
        connect(entry, &QAction::triggered, this,
                Guarded(this, dialogs_, [this, entry] { PortMenuItemClick(entry); }));
      });
  // Takes the raw pointer of ports_, which therefore has to be made first. It is also declared
  // first in the class and so destroyed later.
  settings_ = std::make_unique<WindowSettings>(this, &ini_prop_storage1_, ports_.get(), dialogs_,
                                               options_.start_port);
  export_ = std::make_unique<ExportCommands>(this, log_table_.get(), grid_, dialogs_, &sddba_,
                                             options_.data_folder, options_.saves_beside_tables);
  mirror_ = std::make_unique<MirrorPanel>(statusBar(), port_combo_box_, log_table_.get());
  audit_check_ = std::make_unique<AuditCheck>(this, log_table_.get(), dialogs_);
  AcquisitionWidgets widgets;
  widgets.window = this;
  widgets.dev_mode_button = dev_mode_button_;
  widgets.timer = timer_;
  widgets.interval_spin_edit = interval_spin_edit_;
  widgets.port_combo_box = port_combo_box_;
  widgets.baud_rate_combo_box = baud_rate_combo_box_;
  widgets.worker_status = status_panels_[1];
  widgets.status_bar = statusBar();
  widgets.lamp = lamp_;
  // Gives AcquisitionControl a way to lock and release the command controls without knowing the
  // window's buttons and menus.
  widgets.set_command_controls_enabled = [this](bool enabled) {
    SetCommandControlsEnabled(enabled);
  };
  acquisition_ = std::make_unique<AcquisitionControl>(
      std::move(widgets), log_table_.get(), dialogs_,
      AcquisitionSetup{options_.port_factory, options_.device_clock, options_.clock,
                       options_.quit});
}

void TMainForm::ConnectFileMenu() {
  connect(mi_new_, &QAction::triggered, this, Guarded(this, dialogs_, [this] { ANewExecute(); }));
  connect(mi_open_, &QAction::triggered, this, Guarded(this, dialogs_, [this] { AOpenExecute(); }));
  connect(mi_close_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { ACloseExecute(); }));
  connect(mi_quit_, &QAction::triggered, this, Guarded(this, dialogs_, [this] { MIQuitClick(); }));
  // Alt+F4 closes the window as its title bar's close button does, also where the key reaches
  // the program rather than the window manager (a manager without that binding, a remote
  // session) and whatever has the focus: a note's open editor, a locked window during logging.
  auto* close_window = new QAction(this);
  close_window->setObjectName(QStringLiteral("ACloseWindow"));
  close_window->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  close_window->setShortcutContext(Qt::WindowShortcut);
  // A shortcut works only for an action that belongs to a widget. Adding it to the window is
  // enough, without an entry in a menu.
  addAction(close_window);
  connect(close_window, &QAction::triggered, this, [this] { close(); });
  connect(mi_about_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { MIAboutClick(); }));
  connect(mi_history_, &QAction::triggered, this,
          Guarded(this, dialogs_, [this] { MIHistoryClick(); }));
}

// The spin edit got its first value before its signals were connected, so the handler is run once
// by hand for that value.
void TMainForm::FormCreate() { IntervalSpinEditChange(); }

void TMainForm::MIQuitClick() { close(); }

void TMainForm::ANewExecute() {
  // Without this option the folder is left as it stands in the shared request: empty at first,
  // later the "DB" folder if Save has set it.
  if (options_.saves_beside_tables) {
    sddba_.directory = StartFolderBesideTables(*log_table_, options_.data_folder);
  }
  std::optional<SaveChoice> choice = dialogs_->GetSaveFileName(this, sddba_);
  if (!choice) return;
  sddba_.filter_index = choice->filter_index;
  // The chosen filter is remembered for the next dialog but does not select a format here: New
  // creates a log table at the path returned.
  CreateLogTable(choice->path);
}

void TMainForm::AOpenExecute() {
  // Set on each call, so the dialog starts in the data folder again and not where the last file
  // was opened.
  oddba_.directory = QString::fromStdString(options_.data_folder);
  std::optional<QString> path = dialogs_->GetOpenFileName(this, oddba_);
  if (!path) return;
  OpenLogTable(*path);
}

void TMainForm::ACloseExecute() { CloseLogTable(); }

void TMainForm::CreateLogTable(const QString& path) {
  log_table_->CreateLogTable(path.toStdString());
}

void TMainForm::OpenLogTable(const QString& path) { log_table_->OpenLogTable(path.toStdString()); }

void TMainForm::CloseLogTable() {
  // A note still being typed is stored first, as Enter would store it.
  grid_->CommitOpenEdit();
  log_table_->CloseLogTable();
}

void TMainForm::AppendLogRecord(const RecordValues& values) { log_table_->AppendLogRecord(values); }

// Called by the table as its observer, so the caption follows every opening the table reports,
// including the switch to a new copy after Save. On Windows "C:/logs/a.dbf" is shown with
// backslashes; elsewhere the path stays as it is.
void TMainForm::LogTableOpened(const std::string& path) {
  // The path as the system writes it (backslashes on Windows), whichever way it was given.
  setWindowTitle(FromStd(LogCaption(QDir::toNativeSeparators(FromStd(path)).toStdString())));
  if (options_.extended_view) {
    status_panels_[2]->setText(FromStd(kExtendedViewText));
    grid_->ShowAllColumns();
  }
}

// Only the caption goes back. The extended view text and the columns shown by LogTableOpened stay
// as they are.
void TMainForm::LogTableClosed() { setWindowTitle(FromStd(kNoTableCaption)); }

// The stop button, the interval and the help menu are left out and keep their state while the rest
// is locked. Quit sits in the File menu, so Ctrl+Q is off during a lock, whereas the Alt+F4 action
// belongs to the window and still works. A new command control has to be added here to be locked
// with the others.
void TMainForm::SetCommandControlsEnabled(bool enabled) {
  start_button_->setEnabled(enabled);
  dev_mode_button_->setEnabled(enabled);
  SetMenuEnabled(m_file_, enabled);
  SetMenuEnabled(m_ports_, enabled);
  m_mode_->setEnabled(enabled);
  SetMenuEnabled(m_baud_rate_, enabled);
  clear_grid_button_->setEnabled(enabled);
  save_grid_button_->setEnabled(enabled);
  copy_grid_button_->setEnabled(enabled);
  port_combo_box_->setEnabled(enabled);
  baud_rate_combo_box_->setEnabled(enabled);
}

void TMainForm::ShowError(const QString& text) { dialogs_->ShowError(this, text); }

}  // namespace ionlog
