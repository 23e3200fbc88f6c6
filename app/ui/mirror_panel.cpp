#include "app/ui/mirror_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QStatusBar>
#include <exception>
#include <functional>
#include <string>

#ifdef IONLOG_HAVE_MIRROR
#include "mirror/log_mirror.h"
#include "mirror/mirror.h"
#include "mirror/mirror_status_text.h"
#include "platform/host_name.h"
#endif

namespace ionlog {

#ifdef IONLOG_HAVE_MIRROR
struct MirrorPanel::Running {
  Running(const MirrorSettings& settings, LogTable& log, std::function<void()> changed)
      : mirror(MirrorTarget{settings.service, settings.connection}, {}, std::move(changed)),
        follower(log, mirror, ComputerName()) {}
  Mirror mirror;
  LogMirror follower;
};
#else
struct MirrorPanel::Running {};
#endif

MirrorPanel::MirrorPanel(QStatusBar* bar, QComboBox* ports, LogTable* log)
    : bar_(bar), ports_(ports), log_(log) {}

MirrorPanel::~MirrorPanel() {
  // The thread ends first; deleting the label drops status updates still on their way to it.
  running_.reset();
  delete label_;
}

void MirrorPanel::Show(const std::string& text) {
  if (label_ == nullptr) {
    label_ = new QLabel(bar_);
    label_->setObjectName(QStringLiteral("MirrorPanel"));
    label_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A long error must not widen the window: the panel takes the room there is, and the whole
    // text is in its tooltip.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar_->addWidget(label_, 1);
  }
  label_->setText(QString::fromStdString(text));
  label_->setToolTip(label_->text());
}

void MirrorPanel::StartFromSettingsFile(const std::string& path) {
  MirrorSettings settings;
  try {
    settings = ReadMirrorSettings(IniFile::Load(path));
  } catch (const std::exception&) {
    return;  // an unreadable settings file is reported by the settings' own restore
  }
  Start(settings);
}

void MirrorPanel::Start(const MirrorSettings& settings) {
  if (running_ || !settings.configured()) return;
#ifdef IONLOG_HAVE_MIRROR
  Show("БД: подключение…");
  QLabel* label = label_;
  try {
    // Called on the mirror's thread: the text is read and shown on the GUI thread.
    running_ = std::make_unique<Running>(settings, *log_, [this, label] {
      QMetaObject::invokeMethod(
          label,
          [this] {
            if (running_) Show(MirrorStatusText(running_->mirror.Status()));
          },
          Qt::QueuedConnection);
    });
  } catch (const std::exception& error) {
    Show(std::string("БД: ") + error.what());
    return;
  }
  const auto set_port = [this] {
    running_->follower.set_port(ports_->currentText().toStdString());
  };
  set_port();
  QObject::connect(ports_, &QComboBox::currentTextChanged, label_, set_port);
#else
  Show("БД: эта сборка не умеет отправлять показания в базу данных");
#endif
}

}  // namespace ionlog
