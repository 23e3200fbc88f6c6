// ionlog-tool: the command line over the core library, for scripting in the lab and for
// checking files by hand. Each command lives in a file of its own and is listed here.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  const char* usage;
};

const Command kCommands[] = {
    {"request", ionlog::tool::RunRequest, "request CMD [PARAM]"},
    {"decode", ionlog::tool::RunDecode, "decode HEX..."},
    {"info", ionlog::tool::RunInfo, "info TABLE"},
    {"dump", ionlog::tool::RunDump, "dump TABLE"},
    {"copy", ionlog::tool::RunCopy, "copy SOURCE TARGET"},
    {"clipboard", ionlog::tool::RunClipboard, "clipboard TABLE [--extended]"},
    {"export", ionlog::tool::RunExport, "export TABLE OUT.xls [--extended]"},
    {"collect", ionlog::tool::RunCollect,
     "collect [--port NAME] [--interval SECONDS] [--count N] [--virtual-time] TABLE"},
};

void PrintUsage() {
  std::fputs("usage: ionlog-tool COMMAND [ARGS]\ncommands:\n", stderr);
  for (const Command& command : kCommands) std::fprintf(stderr, "  ionlog-tool %s\n", command.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return ionlog::tool::kExitUsage;
  }
  for (const Command& command : kCommands) {
    if (std::strcmp(argv[1], command.name) == 0) {
      return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
  }
  PrintUsage();
  return ionlog::tool::kExitUsage;
}
