#include "app/program_names.h"

#include <cctype>

namespace ionlog {

std::string LogCaption(std::string_view path) {
  return std::string(kCaptionPrefix) + std::string(path);
}

bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program) {
  if (arguments_after_program.empty()) return false;
  const std::string& first = arguments_after_program.front();
  return first.size() == 2 && first[0] == '/' &&
         std::toupper(static_cast<unsigned char>(first[1])) == 'S';
}

std::string_view ProgramName(ProgramKind kind) {
  return kind == ProgramKind::kDemo ? "ionlog-demo" : "ionlog";
}

StartAction StartActionOf(const std::vector<std::string>& arguments_after_program) {
  for (const std::string& argument : arguments_after_program) {
    if (argument == "--help" || argument == "-h") return StartAction::kHelp;
    if (argument == "--version") return StartAction::kVersion;
  }
  return StartAction::kRun;
}

std::string_view ProgramVersion() { return IONLOG_VERSION; }

std::string VersionText(std::string_view program_name) {
  return std::string(program_name) + " " + std::string(ProgramVersion()) + "\n";
}

std::string StartHelpText(ProgramKind kind) {
  const std::string name(ProgramName(kind));
  std::string text = "Usage: " + name + " [/S]\n  or:  " + name + " --help | --version\n";
  text +=
      "Logs the readings of a laboratory ion meter, taken over a serial line, into a dBase\n"
      "table (.dbf) shown live in a grid, and reads and changes the meter's mode, unit and\n"
      "channel.\n";
  if (kind == ProgramKind::kDemo) {
    text +=
        "This is the demonstration build: the port list starts with SIM, a simulated meter\n"
        "that answers in real time, so that everything can be tried without a meter.\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  /S          start with the extended view (only as the first argument)\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n"
      "\n"
      "The window's geometry, the serial port, the baud rate and the table opened last are\n"
      "kept in INI.ini in the folder the program was started from.\n";
  return text;
}

}  // namespace ionlog
