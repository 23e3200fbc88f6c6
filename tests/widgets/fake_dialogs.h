#pragma once

#include <QStringList>
#include <deque>
#include <optional>

#include "widgets/dialogs.h"

namespace ionlog {

// Answers file dialogs from a script and records what was asked and shown.
class FakeDialogs : public Dialogs {
 public:
  std::optional<QString> GetOpenFileName(QWidget*, const FileDialogRequest& request) override {
    open_requests.push_back(request);
    return Next(open_answers);
  }
  std::optional<SaveChoice> GetSaveFileName(QWidget*, const FileDialogRequest& request) override {
    save_requests.push_back(request);
    return Next(save_answers);
  }
  void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
  void ShowWarning(QWidget*, const QString& text) override { warnings.push_back(text); }
  // "Нет" when the script has no answer left.
  bool AskYesNo(QWidget*, const QString& question) override {
    questions.push_back(question);
    if (yes_no_answers.empty()) return false;
    const bool answer = yes_no_answers.front();
    yes_no_answers.pop_front();
    return answer;
  }

  const LongWorkOptions& long_work_options() const override { return long_work; }

  std::deque<std::optional<QString>> open_answers;
  std::deque<std::optional<SaveChoice>> save_answers;
  std::vector<FileDialogRequest> open_requests;
  std::vector<FileDialogRequest> save_requests;
  QStringList errors;
  QStringList warnings;
  std::deque<bool> yes_no_answers;
  QStringList questions;
  LongWorkOptions long_work;  // the real dialog's timing unless a test changes it

 private:
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) return std::nullopt;  // the operator cancels
    std::optional<T> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace ionlog
