/*
 * Copies the two mirror keys; a missing key and an empty one both give "", so configured() treats
 * them alike.
 */
#include "app/mirror_settings.h"

namespace ionlog {

MirrorSettings ReadMirrorSettings(const IniFile& ini) {
  MirrorSettings settings;
  settings.service = ini.Get(kMirrorSection, kMirrorServiceKey).value_or("");
  settings.connection = ini.Get(kMirrorSection, kMirrorConnectionKey).value_or("");
  return settings;
}

}  // namespace ionlog
