#include "app/audit_settings.h"

#include <gtest/gtest.h>

namespace ionlog {
namespace {

TEST(AuditSettingsTest, OnlyEnabledOneTurnsTheTrailOn) {
  const struct {
    const char* ini;
    bool enabled;
  } cases[] = {
      {"", false},
      {"[Main]\r\nEnabled=1\r\n", false},  // another section's key
      {"[Audit]\r\nEnabled=1\r\n", true},
      {"[audit]\r\nenabled = 1\r\n", true},  // names without case, blanks stripped
      {"[Audit]\r\nEnabled=0\r\n", false},
      {"[Audit]\r\nEnabled=yes\r\n", false},
      {"[Audit]\r\nEnabled=\r\n", false},
      {"[Audit]\r\nEnabled=1\r\nEnabled=0\r\n", true},  // the first occurrence counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(ReadAuditEnabled(IniFile::Parse(c.ini)), c.enabled);
  }
}

}  // namespace
}  // namespace ionlog
