#pragma once

#include <QDialog>

#include "app/program_names.h"

class QPlainTextEdit;

namespace ionlog {

// "О программе": the version, the licence, the libraries and their licences, and the folders of
// this copy's tables and INI.ini (AboutText), in a read-only text that can be selected and copied
// (a path for a file manager, the version for a support request).
class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  AboutDialog(const AboutFacts& facts, QWidget* parent = nullptr);

  QPlainTextEdit* text() const { return text_; }

 private:
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace ionlog
