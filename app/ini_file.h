#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// An INI text held line by line, so that rewriting it keeps everything the program does not own:
// comments, other sections, unknown keys and the order and letter case of keys.
//
// Reading: every line is stripped of blanks (bytes up to 0x20) at both ends and empty lines are
// dropped. "[name]" starts a section. A line starting with ";" is a comment. Any other line in a
// section with a "=" is a key line, split at the first "="; key and value are stripped and the
// value is otherwise used unchanged. Section and key names compare ignoring ASCII letter case;
// when a section or a key occurs twice, the first occurrence counts. UTF-8 byte-order marks at
// the start (also several, or among blanks and empty lines before the first line) are skipped.
//
// Lines that are no key and no section header (comments, lines before the first section, lines
// in a section without "=") are kept and written back unchanged at their places.
//
// Writing: lines end with CR LF, the last one included; key lines are "key=value" without blanks
// around "="; exactly one empty line stands between two sections and none after the last; lines
// before the first section are written first, directly followed by the first section.
class IniFile {
 public:
  // Parses text of any line-end convention (CR LF, LF or CR). Never fails.
  static IniFile Parse(std::string_view text);

  // Reads and parses the file at `path`. A missing file gives an empty IniFile (everything keeps
  // its default); a file that exists but cannot be read throws ionlog::Error
  // "Не удалось прочитать файл настроек "<path>": <reason>".
  static IniFile Load(const std::string& path);

  // Replaces the file at `path` by `text` so that a crash or a full disk never leaves a partly
  // written file: the text goes to a new file in the same folder, is flushed to the disk and
  // renamed over the old one. The old file's permissions are kept. On failure nothing is changed
  // and ionlog::Error "Не удалось записать файл настроек "<path>": <reason>" is thrown.
  static void SaveAtomically(const std::string& path, std::string_view text);

  // The value of the first `key` in the first `section`, or nullopt when there is none.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;

  // Sets a key. An existing key keeps its place and its spelling in the file; a new key goes to
  // the end of its section, a new section to the end of the file. An empty value removes the key
  // (every occurrence in the section, so that a duplicate cannot take its place on the next
  // read). A value with a line break would split the line and is refused with ionlog::Error;
  // a malformed section or key name (empty, with a line break, "=" or "]", or with blanks at its
  // ends) is a programming error and throws std::invalid_argument.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The whole file in the written format.
  std::string Serialize() const;

 private:
  struct Line {
    bool is_key = false;
    std::string text;   // The key for a key line, else the whole stripped line.
    std::string value;  // Key lines only.
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);

  std::vector<std::string> preamble_;  // Lines before the first section header.
  std::vector<Section> sections_;
};

}  // namespace ionlog
