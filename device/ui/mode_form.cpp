/*
 * Builds a fixed-layout Qt dialog around three drop-down lists and moves data through them both
 * ways. FillModeDialog writes a decoded configuration into the lists, and the parameter methods
 * read the current selections back as command bytes. Nothing is sent from here: the closing of a
 * list is relayed as a signal of the dialog, and a receiver can then ask for the matching byte.
 * The lists hold the only copy of the selection, so a refill changes what the next read returns.
 */
#include "device/ui/mode_form.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "device/protocol/frame.h"
#include "widgets/close_up_combo_box.h"

namespace ionlog {
namespace {

constexpr int kLabelPixelSize = 13;
constexpr int kListPixelSize = 15;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  // Arial (or a metric-compatible substitute) so "Размерность" fits its 88-pixel label.
  QFont font = label->font();
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(kLabelPixelSize);
  label->setFont(font);
  return label;
}

CloseUpComboBox* MakeList(QWidget* parent, const char* name, const QRect& geometry) {
  auto* list = new CloseUpComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setGeometry(geometry);
  // The ion and unit names use sub- and superscript figures and charge signs that many default
  // fonts lack.
  QFont font = list->font();
  font.setFamilies({QStringLiteral("Arial Unicode MS"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(kListPixelSize);
  list->setFont(font);
  QPalette palette = list->palette();
  for (const QPalette::ColorRole role :
       {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
    palette.setColor(role, Qt::black);
  }
  list->setPalette(palette);
  return list;
}

// findText gives the first exact match, or -1 when there is none, and index -1 clears the
// selection, so an unknown text does not leave an older choice standing.
void SelectText(QComboBox* list, const QString& text) {
  list->setCurrentIndex(list->findText(text, Qt::MatchExactly));
}

}  // namespace

TModeForm::TModeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ModeForm"));
  setWindowTitle(QStringLiteral("Режим/ Размерность/ Канал"));
  resize(299, 184);

  works_number_label_ = MakeLabel(this, "works_number_Label",
                                  QStringLiteral("Заводской номер прибора"), {16, 16, 232, 17});
  MakeLabel(this, "ModeLabel", QStringLiteral("Режим"), {16, 56, 49, 17});
  MakeLabel(this, "UnitLabel", QStringLiteral("Размерность"), {16, 96, 88, 17});
  MakeLabel(this, "ChanLabel", QStringLiteral("Канал"), {16, 142, 48, 17});

  mode_combo_box_ = MakeList(this, "ModeComboBox", {104, 48, 176, 28});
  mode_combo_box_->addItem(QString());
  mode_combo_box_->setCurrentIndex(0);
  // The unit list has no height of its own in the design; it takes the mode list's.
  unit_combo_box_ = MakeList(this, "UnitComboBox", {104, 88, 176, 28});
  chan_combo_box_ = MakeList(this, "ChanComboBox", {104, 136, 83, 25});
  // Position plus one is the channel number, which ChanParameter relies on; FillModeDialog selects
  // in this list but does not refill it.
  for (int channel = 1; channel <= 5; ++channel) chan_combo_box_->addItem(QString::number(channel));
  chan_combo_box_->setCurrentIndex(0);

  stop_button_ = new QPushButton(QStringLiteral("Установить"), this);
  stop_button_->setObjectName(QStringLiteral("StopButton"));
  stop_button_->setGeometry(197, 136, 75, 25);
  stop_button_->setAutoDefault(false);
  stop_button_->hide();

  setTabOrder(mode_combo_box_, unit_combo_box_);
  setTabOrder(unit_combo_box_, chan_combo_box_);
  setTabOrder(chan_combo_box_, stop_button_);

  connect(mode_combo_box_, &CloseUpComboBox::closedUp, this, &TModeForm::modeClosedUp);
  connect(unit_combo_box_, &CloseUpComboBox::closedUp, this, &TModeForm::unitClosedUp);
  connect(chan_combo_box_, &CloseUpComboBox::closedUp, this, &TModeForm::chanClosedUp);
}

void TModeForm::FillModeDialog(const ModeDialogContent& content) {
  mode_combo_box_->clear();
  unit_combo_box_->clear();

  for (const std::string& entry : content.mode_entries) {
    mode_combo_box_->addItem(QString::fromStdString(entry));
  }
  SelectText(mode_combo_box_, QString::fromStdString(content.mode_selection));

  SelectText(chan_combo_box_, QString::fromStdString(content.channel_selection));

  for (const UnitEntry& entry : content.unit_entries) {
    // The unit code is kept as item data because a unit's position in the list need not equal its
    // code; UnitParameter reads it back from there.
    unit_combo_box_->addItem(QString::fromStdString(entry.text), int{entry.code});
  }
  if (content.unit_selection) {
    SelectText(unit_combo_box_, QString::fromStdString(*content.unit_selection));
  } else {
    // Qt makes the first item added to an empty list current, so having no selection must be set
    // explicitly; UnitParameter then returns kNoSelectionParameter.
    unit_combo_box_->setCurrentIndex(-1);
  }

  works_number_label_->setText(QString::fromStdString(content.factory_number_label));
}

std::uint8_t TModeForm::ModeParameter() const {
  const int index = mode_combo_box_->currentIndex();
  return index < 0 ? kNoSelectionParameter : static_cast<std::uint8_t>(index);
}

std::uint8_t TModeForm::UnitParameter() const {
  const int index = unit_combo_box_->currentIndex();
  if (index < 0) return kNoSelectionParameter;
  return static_cast<std::uint8_t>(unit_combo_box_->itemData(index).toInt());
}

std::uint8_t TModeForm::ChanParameter() const {
  // Index 2 is channel 3. With nothing selected the index is -1 and the result 0, not
  // kNoSelectionParameter.
  return static_cast<std::uint8_t>(chan_combo_box_->currentIndex() + 1);
}

std::uint8_t TModeForm::Parameter(std::uint8_t command) const {
  switch (command) {
    case kCommandSelectMode:
      return ModeParameter();
    case kCommandSelectUnit:
      return UnitParameter();
    case kCommandSelectChannel:
      return ChanParameter();
    default:
      return 0;
  }
}

void TModeForm::CentreOver(const QWidget* owner) {
  if (owner == nullptr) return;
  const QWidget* owner_window = owner->window();
  const QRect owner_frame = owner_window->frameGeometry();
  QRect frame = frameGeometry();
  // Before its first showing the dialog knows no frame of its own; the owner's is the best guess.
  if (frame.size() == size()) {
    // Adds the owner's borders and title bar to the bare size: with an owner frame of 816x639
    // around an 800x600 client area, 299x184 becomes 315x223.
    frame.setSize(size() + owner_frame.size() - owner_window->geometry().size());
  }
  frame.moveCenter(owner_frame.center());
  if (const QScreen* screen = owner->screen()) {
    const QRect available = screen->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1: on a screen spanning 0 to 1919, a frame
    // 315 wide starts at 1605 at most. The outer max wins, so a dialog larger than the screen
    // keeps its top left corner visible.
    frame.moveLeft(
        std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
    frame.moveTop(
        std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
  }
  // For a window, move() places the corner of the frame, not of the client area, so the frame's
  // corner is passed.
  move(frame.topLeft());
}

int TModeForm::ExecCentredOver(QWidget* owner) {
  CentreOver(owner);
  return exec();
}

}  // namespace ionlog
