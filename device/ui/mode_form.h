#pragma once

#include <QDialog>
#include <cstdint>

#include "device/protocol/mode_dialog_content.h"

class QLabel;
class QPushButton;

namespace ionlog {

class CloseUpComboBox;

// The dialog that shows and changes the meter's measuring mode, unit and channel. It is created
// hidden at start-up, filled from each configuration reply the meter sends and shown modally on
// request. Every closing of one of its lists is announced by a signal; whoever owns the workers
// turns it into a command to the meter.
class TModeForm : public QDialog {
  Q_OBJECT

 public:
  explicit TModeForm(QWidget* parent = nullptr);

  // Replaces the mode and unit lists and selects the meter's current mode, channel and unit.
  void FillModeDialog(const ModeDialogContent& content);

  // The parameter bytes of the select commands, read from the lists as they are now.
  std::uint8_t ModeParameter() const;  // position of the selected mode, 255 when none
  std::uint8_t UnitParameter() const;  // unit code of the selected unit, 255 when none
  std::uint8_t ChanParameter() const;  // the selected channel, 1 to 5
  // The parameter of command 3, 4 or 5; 0 for any other command.
  std::uint8_t Parameter(std::uint8_t command) const;

  // Centres the dialog over `owner` (kept on owner's screen) and runs it modally until closed.
  int ExecCentredOver(QWidget* owner);
  void CentreOver(const QWidget* owner);

  QLabel* works_number_Label() const { return works_number_label_; }
  CloseUpComboBox* ModeComboBox() const { return mode_combo_box_; }
  CloseUpComboBox* UnitComboBox() const { return unit_combo_box_; }
  CloseUpComboBox* ChanComboBox() const { return chan_combo_box_; }

 signals:
  // The drop-down part of the list has closed, whether or not a pick was made there.
  void modeClosedUp();
  void unitClosedUp();
  void chanClosedUp();

 private:
  QLabel* works_number_label_;
  CloseUpComboBox* mode_combo_box_;
  CloseUpComboBox* unit_combo_box_;
  CloseUpComboBox* chan_combo_box_;
  QPushButton* stop_button_;
};

}  // namespace ionlog
