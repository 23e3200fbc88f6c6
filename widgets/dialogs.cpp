#include "widgets/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ionlog {
namespace {

void Prepare(QFileDialog& dialog, const FileDialogRequest& request) {
  dialog.setWindowTitle(request.title);
  dialog.setNameFilters(request.filters);
  if (request.filter_index >= 0 && request.filter_index < request.filters.size()) {
    dialog.selectNameFilter(request.filters[request.filter_index]);
  }
  if (!request.directory.isEmpty()) dialog.setDirectory(request.directory);
  dialog.setDefaultSuffix(request.default_suffix);
  // Open and Save are the same dialog, Qt's own, in Russian with Qt's translations: the
  // platform's save dialogs (Windows' among them) append the selected filter's extension to a
  // name typed without one, and a name is taken exactly as typed.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
}

}  // namespace

std::optional<QString> QtDialogs::GetOpenFileName(QWidget* parent,
                                                  const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  Prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

std::optional<SaveChoice> QtDialogs::GetSaveFileName(QWidget* parent,
                                                     const FileDialogRequest& request) {
  QFileDialog dialog(parent);
  Prepare(dialog, request);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The name is taken exactly as typed: no extension from the filter, no overwrite question.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return SaveChoice{dialog.selectedFiles().first(),
                    static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter()))};
}

void QtDialogs::ShowError(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QCoreApplication::applicationName(), text);
}

void QtDialogs::ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QCoreApplication::applicationName(), text);
}

bool QtDialogs::AskYesNo(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), question,
                  QMessageBox::Yes | QMessageBox::No, parent);
  // The buttons get their Russian captions here, whether or not Qt's translations were found.
  box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
  box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

}  // namespace ionlog
