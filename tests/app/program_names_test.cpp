#include "app/program_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ionlog {
namespace {

TEST(ProgramNamesTest, ExtendedViewOnlyForSlashSAsTheFirstArgument) {
  struct Case {
    std::vector<std::string> arguments;
    bool extended;
  };
  const Case cases[] = {
      {{}, false},          {{"/S"}, true},   {{"/s"}, true}, {{"/s", "x"}, true},
      {{"x", "/S"}, false}, {{"/SS"}, false}, {{"S"}, false}, {{"-S"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExtendedViewSwitch(c.arguments), c.extended)
        << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

TEST(ProgramNamesTest, CaptionNamesThePathAsGiven) {
  EXPECT_EQ(LogCaption("/data/Log 1.dbf"), "Чтение данных - /data/Log 1.dbf");
}

}  // namespace
}  // namespace ionlog
