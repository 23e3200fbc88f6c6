#include "widgets/long_work.h"

#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ionlog {
namespace {

constexpr int kBarSteps = 1000;
// How often the dialog looks for the work's end once Cancel was pressed.
constexpr int kPollAfterCancelMs = 5;

// What the work's thread and the GUI thread share; held by both, so that work left to end in
// the background outlives the dialog that started it.
struct WorkState {
  std::mutex mutex;
  std::condition_variable changed;
  int64_t done = 0;
  int64_t total = 0;
  bool report_waiting = false;  // a report the dialog has not taken in yet
  bool lockstep = false;        // the work waits for each report to be taken in
  bool finished = false;
  std::exception_ptr failure;
  bool cancel = false;
};

// Work that a Cancel left to end in the background, joined at the end.
class AbandonedThreads {
 public:
  ~AbandonedThreads() { JoinAll(); }
  void Add(std::thread thread) {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::move(thread));
  }
  void JoinAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

AbandonedThreads& Abandoned() {
  static AbandonedThreads threads;
  return threads;
}

// The work's name for the dialog's title: the caption without its closing dots ("Сохранение"
// of "Сохранение..."), so that the title bar and a task bar say what is going on.
QString WorkTitle(QString caption) {
  while (caption.endsWith(QLatin1Char('.')) || caption.endsWith(QChar(0x2026))) caption.chop(1);
  return caption.trimmed();
}

// The progress dialog: Esc and the window's close button count as Cancel.
class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(WorkTitle(caption));
    setObjectName(QStringLiteral("LongWorkDialog"));
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(caption, this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(0);
    bar_->setMinimumWidth(300);
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
    cancel_->setObjectName(QStringLiteral("LongWorkCancel"));
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    setFixedSize(sizeHint());
  }

  QPushButton* cancel_button() const { return cancel_; }
  void Show(int64_t done, int64_t total) {
    if (total > 0) bar_->setValue(static_cast<int>(done * kBarSteps / total));
  }
  void reject() override {
    if (cancel_->isEnabled()) cancel_->click();
  }

 private:
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace

bool RunLongWork(QWidget* parent, const QString& caption, const LongWorkOptions& options,
                 std::function<void(const ProgressCallback&)> work) {
  auto state = std::make_shared<WorkState>();
  state->lockstep = static_cast<bool>(options.on_report);
  std::thread thread([state, work = std::move(work)] {
    const ProgressCallback progress = [&state](int64_t done, int64_t total) {
      std::unique_lock lock(state->mutex);
      state->done = done;
      state->total = total;
      state->report_waiting = true;
      if (state->lockstep) {
        state->changed.wait(lock, [&] { return !state->report_waiting || !state->lockstep; });
      }
      return !state->cancel;
    };
    std::exception_ptr failure;
    try {
      work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(state->mutex);
    state->failure = failure;
    state->finished = true;
  });

  ProgressDialog dialog(parent, caption);
  QEventLoop loop;
  bool abandoned = false;
  QTimer poll;
  poll.setInterval(options.poll_ms);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    int64_t done = 0;
    int64_t total = 0;
    bool report = false;
    bool finished = false;
    {
      std::lock_guard lock(state->mutex);
      done = state->done;
      total = state->total;
      report = state->report_waiting;
      finished = state->finished;
    }
    if (report) {
      dialog.Show(done, total);
      if (options.on_report) options.on_report(dialog, done, total);
      {
        std::lock_guard lock(state->mutex);
        state->report_waiting = false;
      }
      state->changed.notify_all();
    }
    if (finished) loop.exit(0);
  });
  QTimer grace;
  grace.setSingleShot(true);
  QObject::connect(&grace, &QTimer::timeout, [&] {
    std::lock_guard lock(state->mutex);
    // Work that has reported its total is only putting its file in place: it is waited for.
    if (state->finished || (state->total > 0 && state->done == state->total)) return;
    abandoned = true;
    loop.exit(0);
  });
  QObject::connect(dialog.cancel_button(), &QPushButton::clicked, [&] {
    {
      std::lock_guard lock(state->mutex);
      state->cancel = true;
    }
    dialog.cancel_button()->setEnabled(false);
    poll.setInterval(std::min(options.poll_ms, kPollAfterCancelMs));  // the end is near: see it
    grace.start(options.cancel_grace_ms);
  });
  poll.start();

  constexpr int kShowDialog = 1;
  bool shown = false;
  if (options.show_after_ms > 0) {
    QTimer::singleShot(options.show_after_ms, &loop, [&loop] { loop.exit(kShowDialog); });
    // Until the dialog is up, the operator's clicks and keys wait in the queue.
    shown = loop.exec(QEventLoop::ExcludeUserInputEvents) == kShowDialog;
  } else {
    shown = true;
  }
  if (shown) {
    dialog.show();
    loop.exec();
  }
  poll.stop();
  grace.stop();
  dialog.hide();

  if (abandoned) {
    {
      std::lock_guard lock(state->mutex);
      state->lockstep = false;
    }
    state->changed.notify_all();
    Abandoned().Add(std::move(thread));
    return false;
  }
  thread.join();
  if (state->failure) {
    try {
      std::rethrow_exception(state->failure);
    } catch (const Cancelled&) {
      return false;
    }
  }
  return true;
}

void JoinAbandonedLongWork() { Abandoned().JoinAll(); }

}  // namespace ionlog
