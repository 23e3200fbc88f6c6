#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "widgets/long_work.h"

class QWidget;

namespace ionlog {

// What a file dialog is asked to show.
struct FileDialogRequest {
  QString title;
  QStringList filters;     // Qt filter strings, e.g. "DBF files (*.dbf)"
  int filter_index = 0;    // the filter selected when the dialog opens
  QString directory;       // starting folder; empty keeps the dialog's own choice
  QString default_suffix;  // added to a name typed without one; empty adds nothing
};

// The operator's answer to a save dialog.
struct SaveChoice {
  QString path;
  int filter_index = 0;
};

// File dialogs and message boxes of the window, behind an interface so that tests can answer
// them without a person.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen existing file, or nothing when the operator cancelled.
  virtual std::optional<QString> GetOpenFileName(QWidget* parent,
                                                 const FileDialogRequest& request) = 0;
  // The chosen file name (the folder must exist; no overwrite question), or nothing.
  virtual std::optional<SaveChoice> GetSaveFileName(QWidget* parent,
                                                    const FileDialogRequest& request) = 0;
  // The standard error box with the error's text.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
  // The standard warning box: something the operator must know of, no error of the operation.
  // Shown as an error by dialogs that have no box of their own for it.
  virtual void ShowWarning(QWidget* parent, const QString& text) { ShowError(parent, text); }
  // A question with the buttons "Да" and "Нет": true for "Да". Esc and closing the box say "Нет".
  virtual bool AskYesNo(QWidget* parent, const QString& question) = 0;

  // How the progress dialog of long work (RunLongWork) behaves: the real dialog's timing unless
  // a test says otherwise.
  virtual const LongWorkOptions& long_work_options() const {
    static const LongWorkOptions real;
    return real;
  }
};

// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs : public Dialogs {
 public:
  std::optional<QString> GetOpenFileName(QWidget* parent,
                                         const FileDialogRequest& request) override;
  std::optional<SaveChoice> GetSaveFileName(QWidget* parent,
                                            const FileDialogRequest& request) override;
  void ShowError(QWidget* parent, const QString& text) override;
  void ShowWarning(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& question) override;
};

}  // namespace ionlog
