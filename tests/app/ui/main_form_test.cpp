#include "app/ui/main_form.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace ionlog {
namespace {

TEST(MainFormTest, StartsWithTheIdleCaption) {
  int argc = 1;
  char name[] = "main_form_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TMainForm form;
  EXPECT_EQ(form.windowTitle().toStdString(), "Сбор данных");
}

}  // namespace
}  // namespace ionlog
