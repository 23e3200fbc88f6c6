// The mode command of the main window and the mode dialog's side of the workers: reading the
// meter's set-up into the dialog, and a select command for each closing of one of its lists.

#include <QAction>
#include <QPushButton>

#include "app/ui/main_form.h"
#include "device/frame.h"
#include "device/mode_dialog_content.h"
#include "device/ui/mode_form.h"
#include "widgets/guarded.h"

namespace ionlog {

void TMainForm::SetModeForm(TModeForm* mode_form) {
  mode_form_ = mode_form;
  if (mode_form == nullptr) return;
  connect(mode_form, &TModeForm::modeClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { ModeComboBoxCloseUp(); }));
  connect(mode_form, &TModeForm::unitClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { UnitComboBoxCloseUp(); }));
  connect(mode_form, &TModeForm::chanClosedUp, this,
          Guarded(mode_form, dialogs_, [this] { ChanComboBoxCloseUp(); }));
}

void TMainForm::DevModeButtonClick() { CreateWorker(false, kCommandReadConfiguration); }

void TMainForm::ModeComboBoxCloseUp() { CreateWorker(false, kCommandSelectMode); }

void TMainForm::UnitComboBoxCloseUp() { CreateWorker(false, kCommandSelectUnit); }

void TMainForm::ChanComboBoxCloseUp() { CreateWorker(false, kCommandSelectChannel); }

std::uint8_t TMainForm::ModeDialogParameter(std::uint8_t command) {
  return mode_form_ != nullptr ? mode_form_->Parameter(command) : 0;
}

void TMainForm::FillModeDialog(const std::vector<std::uint8_t>& body) {
  const std::optional<ModeDialogContent> content = MakeModeDialogContent(body);
  if (content && mode_form_ != nullptr) mode_form_->FillModeDialog(*content);
}

void TMainForm::ShowModeDialog() {
  if (mode_form_ != nullptr) mode_form_->ExecCentredOver(this);
}

void TMainForm::RepaintModeDialog() {
  if (mode_form_ != nullptr) mode_form_->repaint();
}

}  // namespace ionlog
