/*
 * Checks that the mirror's settings come from the [Mirror] section alone, using small INI texts
 * parsed in memory.
 */
#include "app/mirror_settings.h"

#include <gtest/gtest.h>

#include "app/ini_file.h"

namespace ionlog {
namespace {

TEST(MirrorSettingsTest, ReadFromTheMirrorSectionOnly) {
  struct Case {
    const char* ini;
    const char* service;
    const char* connection;
  };
  const Case cases[] = {
      {"[Main]\r\nComPort=COM1\r\n", "", ""},
      {"[Main]\r\nService=lab\r\n", "", ""},  // not in its section: nothing connects
      {"[Main]\r\n\r\n[Mirror]\r\nService=lab\r\n", "lab", ""},
      {"[mirror]\r\nconnection = host=db.lab dbname=ionlog\r\n", "", "host=db.lab dbname=ionlog"},
      {"[Mirror]\r\nService=\r\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    const MirrorSettings settings = ReadMirrorSettings(IniFile::Parse(c.ini));
    EXPECT_EQ(settings.service, c.service);
    // The value keeps its own equals signs, since a line is split at the first one only.
    EXPECT_EQ(settings.connection, c.connection);
    // Either text alone is enough to count as configured; a key present with an empty value is
    // not.
    EXPECT_EQ(settings.configured(), *c.service != '\0' || *c.connection != '\0');
  }
}

}  // namespace
}  // namespace ionlog
