/*
 * Checks the text of the error box: an Error whose cause is a busy file gets a second line saying
 * so, while other causes and foreign exceptions show their message unchanged.
 */
#include "app/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

#include "platform/error.h"

namespace ionlog {
namespace {

TEST(ErrorBoxText, AFileAnotherProgramHoldsGetsASecondLineOtherReasonsDoNot) {
  const std::string message = "Unable to open file \"C:\\lab\\DATA 1.DBF\"";
  struct Case {
    const char* label;
    std::error_code cause;
    std::string expected;
  };
  // Linux gives the first two conditions the same number (EAGAIN and EWOULDBLOCK), but other
  // systems may number them apart, so both must lead to the extra line.
  const Case cases[] = {
      {"a lock another process holds",
       std::make_error_code(std::errc::resource_unavailable_try_again),
       message + "\nФайл занят другой программой"},
      {"a lock that would block", std::make_error_code(std::errc::operation_would_block),
       message + "\nФайл занят другой программой"},
      {"no permission", std::make_error_code(std::errc::permission_denied), message},
      {"a missing folder", std::make_error_code(std::errc::no_such_file_or_directory), message},
      {"no reason given", {}, message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ErrorBoxText(Error(message, c.cause)), c.expected);
  }
  // A failure that is not the program's own keeps its text.
  EXPECT_EQ(ErrorBoxText(std::runtime_error("bad_alloc")), "bad_alloc");
}

}  // namespace
}  // namespace ionlog
