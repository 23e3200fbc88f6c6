// A build without the PostgreSQL mirror: collect --mirror and the mirror command say so.
#include <string>
#include <vector>

#include "platform/error.h"
#include "tool/commands.h"
#include "tool/mirror_hooks.h"

namespace ionlog::tool {

constexpr const char* kNoMirror = "Эта сборка не умеет отправлять показания в базу данных";

bool MirrorBuilt() { return false; }

std::unique_ptr<CollectMirror> StartCollectMirror(const std::string&, LogTable&,
                                                  const std::string&) {
  throw Error(kNoMirror);
}

int RunMirror(const std::vector<std::string>&) {
  PrintErr("%s\n", kNoMirror);
  return kExitFailure;
}

}  // namespace ionlog::tool
