#pragma once

// Names around the program's window: its caption, the command-line switch of the extended view,
// and the start's information options (--help, --version) that print and end without a window.

#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// The caption while no log table is open.
inline constexpr std::string_view kNoTableCaption = "Сбор данных";
inline constexpr std::string_view kCaptionPrefix = "Чтение данных - ";
inline constexpr std::string_view kExtendedViewText = "Расширенный режим";

// "Чтение данных - " followed by the path as given.
std::string LogCaption(std::string_view path);

// True when the first argument after the program name is "/S" in any letter case.
bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program);

// The two programs that show the main window.
enum class ProgramKind {
  kIonLog,  // ionlog
  kDemo,    // ionlog-demo: the same with the simulated meter on the port "SIM"
};

std::string_view ProgramName(ProgramKind kind);

// What the start does with its command line: open the window, or print and end.
enum class StartAction { kRun, kHelp, kVersion };

// kHelp or kVersion for the first of "--help", "-h" and "--version" among the arguments; kRun
// otherwise, whatever else is there (the window ignores arguments it does not know).
StartAction StartActionOf(const std::vector<std::string>& arguments_after_program);

// The version of the build, from the project's version in CMakeLists.txt, e.g. "0.1.0".
std::string_view ProgramVersion();

// "NAME VERSION" and a line end: what --version prints.
std::string VersionText(std::string_view program_name);

// What --help prints: the usage lines, what the program is, its options.
std::string StartHelpText(ProgramKind kind);

// What "О программе" tells of the running copy, gathered by the window.
struct AboutFacts {
  ProgramKind kind = ProgramKind::kIonLog;
  std::string qt_version;     // of the Qt the program runs on, e.g. "6.4.2"
  bool with_chart = false;    // built with the chart window (Qt Charts, Qt SVG)
  bool with_mirror = false;   // built with the database mirror (libpq)
  std::string tables_folder;  // where dated tables are made
  std::string settings_file;  // INI.ini, with its whole path
};

// The text of "О программе": the program and its version, its licence, the libraries it is built
// with and theirs, and where this copy keeps its tables and INI.ini. Lines end with "\n".
std::string AboutText(const AboutFacts& facts);

}  // namespace ionlog
