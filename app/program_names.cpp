/*
 * Builds the window caption and the texts for help, version and the about box, and interprets the
 * command line. StartActionOf looks through the arguments up to its first match, while
 * IsExtendedViewSwitch looks only at the first one, so "/S --help" satisfies both and the caller
 * decides which goes first. The text builders only return strings and print nothing.
 */
#include "app/program_names.h"

#include <cctype>

#include "platform/sha256.h"

namespace ionlog {

std::string LogCaption(std::string_view path) {
  return std::string(kCaptionPrefix) + std::string(path);
}

bool IsExtendedViewSwitch(const std::vector<std::string>& arguments_after_program) {
  // front() on an empty vector is undefined, so this test has to come first.
  if (arguments_after_program.empty()) return false;
  const std::string& first = arguments_after_program.front();
  // The length must be exactly 2, so "/s" passes and "/Save" does not. The cast is needed because
  // toupper is undefined for negative values other than EOF.
  return first.size() == 2 && first[0] == '/' &&
         std::toupper(static_cast<unsigned char>(first[1])) == 'S';
}

std::string_view ProgramName(ProgramKind kind) {
  return kind == ProgramKind::kDemo ? "ionlog-demo" : "ionlog";
}

StartAction StartActionOf(const std::vector<std::string>& arguments_after_program) {
  // The first match decides, so "--version --help" gives kVersion. Letter case counts here, unlike
  // for "/S".
  for (const std::string& argument : arguments_after_program) {
    if (argument == "--help" || argument == "-h") return StartAction::kHelp;
    if (argument == "--version") return StartAction::kVersion;
  }
  return StartAction::kRun;
}

// The view returned outlives this call, so IONLOG_VERSION must expand to text that lasts as long
// as the program, such as a string literal.
std::string_view ProgramVersion() { return IONLOG_VERSION; }

std::string VersionText(std::string_view program_name) {
  return std::string(program_name) + " " + std::string(ProgramVersion()) + "\n";
}

std::string StartHelpText(ProgramKind kind) {
  // Copied into a std::string because the "+" below joins strings and literals, not a string_view.
  const std::string name(ProgramName(kind));
  std::string text = "Usage: " + name + " [/S]\n  or:  " + name + " --help | --version\n";
  text +=
      "Logs the readings of a laboratory ion meter, taken over a serial line, into a\n"
      "dBase table (.dbf) shown live in a grid, and reads and changes the meter's mode,\n"
      "unit and channel.\n";
  // The demo's paragraph sits between the description and the options, which both programs share.
  if (kind == ProgramKind::kDemo) {
    text +=
        "This is the demonstration build: the port list starts with SIM, a simulated\n"
        "meter that answers in real time, so that everything can be tried without a\n"
        "meter. The demo starts on SIM whatever port INI.ini names.\n";
  }
  text +=
      "\n"
      "Options:\n"
      "  /S          start with the extended view (only as the first argument)\n"
      "  -h, --help  print this help and exit\n"
      "  --version   print the version and exit\n"
      "\n"
      "The window's geometry, the serial port, the baud rate and the table opened\n"
      "last are kept in INI.ini in the folder the program was started from. The copy\n"
      "that the Windows setup program installed keeps INI.ini in\n"
      "%LOCALAPPDATA%\\IonLog and its tables in Documents\\IonLog. The menu \"?\",\n"
      "\"О программе...\", shows where the running copy keeps them.\n";
  return text;
}

std::string AboutText(const AboutFacts& facts) {
  // The first operand is a std::string, so each "+" appends to a string; the adjacent literals are
  // merged into one before that.
  std::string text = std::string(ProgramName(facts.kind)) + " " + std::string(ProgramVersion()) +
                     "\n"
                     "Сбор показаний ионометра по последовательному порту в таблицу dBase.\n"
                     "\n"
                     "Лицензия: GNU General Public License версии 3 или любой более поздней\n"
                     "(GPL-3.0-or-later). Программа распространяется без каких-либо гарантий.\n"
                     "\n"
                     "Библиотеки:\n";
  text += "  Qt " + facts.qt_version + ": GNU LGPL версии 3\n";
  // The optional libraries are listed only when the caller's flags say they are built in, so a new
  // optional library needs a flag in AboutFacts and a line here.
  if (facts.with_chart) {
    text += "  Qt Charts, Qt SVG " + facts.qt_version + ": GNU GPL версии 3, GNU LGPL версии 3\n";
  }
  text += "  libxlsxwriter (файлы .xlsx): BSD 2-Clause; zlib: лицензия zlib\n";
  if (facts.with_mirror) text += "  libpq (копия в PostgreSQL): лицензия PostgreSQL\n";
  // This name comes from the hash code itself, not from the facts the caller gathers.
  text += "  SHA-256 журнала изменений: " + std::string(Sha256LibraryText()) +
          "\n"
          "\n"
          "Таблицы: " +
          facts.tables_folder +
          "\n"
          "Настройки: " +
          facts.settings_file + "\n";
  return text;
}

}  // namespace ionlog
