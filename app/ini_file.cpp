/*
 * Parses INI text into a preamble and a list of sections, looks up and changes keys in it, and
 * writes it back in one fixed layout. Get and Set both go through FindSection, so the section that
 * is read is also the one that is changed. Load and SaveAtomically are the only parts that touch
 * the disk, and they turn a failure there into an Error that names the path.
 */
#include "app/ini_file.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/file.h"

namespace ionlog {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

// Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is signed, and
// would count as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The result is a view into the caller's text, so it is valid only as long as that text; a text of
// blanks alone gives an empty view.
std::string_view Strip(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

void CheckName(std::string_view name, std::string_view what) {
  // These names would not read back as written: a key "a=b" would be split at its "=", and a key
  // ";a" would return as a comment.
  if (name.empty() || HasLineBreak(name) || Strip(name) != name ||
      name.find_first_of("=]") != name.npos || name.front() == ';' || name.front() == '[') {
    throw std::invalid_argument("malformed INI " + std::string(what) + " name \"" +
                                std::string(name) + "\"");
  }
}

std::string ReadMessage(const std::string& path, int error) {
  return "Не удалось прочитать файл настроек \"" + path + "\": " + std::strerror(error);
}

std::string WriteMessage(const std::string& path, int error) {
  return "Не удалось записать файл настроек \"" + path + "\": " + std::strerror(error);
}

}  // namespace

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // Byte-order marks, blanks and empty lines before the first line are all skipped: a mark left
  // at the start of the first line would be written back at the start of the file, where the
  // next read skips it and the line could turn into a section header.
  for (bool skipped = true; skipped;) {
    // Another round follows only if this one skipped something, so marks and blanks are used up in
    // whatever order they alternate.
    skipped = false;
    for (; text.starts_with(kByteOrderMark); skipped = true) {
      text.remove_prefix(kByteOrderMark.size());
    }
    for (; !text.empty() && IsBlank(text.front()); skipped = true) {
      text.remove_prefix(1);
    }
  }
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view raw = text.substr(0, end);
    if (end == text.npos) {
      text = {};
    } else {
      // CR LF goes as one line end, a lone CR or LF as one byte. For "a=1\r\nb=2" end is 3 and 5
      // bytes are removed, which leaves "b=2".
      text.remove_prefix(end + (text.substr(end, 2) == kLineEnd ? 2 : 1));
    }
    std::string_view line = Strip(raw);
    if (line.empty()) continue;
    // The header test comes before the key test, so "[a=b]" starts a section and is not split at
    // its "=".
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
    } else if (ini.sections_.empty()) {
      // Lines before the first header are kept whole, even with a "=" in them, so Get does not
      // find them.
      ini.preamble_.emplace_back(line);
    } else {
      std::size_t equals = line.find('=');
      Line parsed;
      // A comment is ruled out first, so ";a=1" stays one line of text. "Connection=host=db
      // dbname=x" gives the key "Connection" and the value "host=db dbname=x".
      if (line.front() != ';' && equals != line.npos) {
        parsed.is_key = true;
        parsed.text = Strip(line.substr(0, equals));
        parsed.value = Strip(line.substr(equals + 1));
      } else {
        parsed.text = line;
      }
      ini.sections_.back().lines.push_back(std::move(parsed));
    }
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  File file = File::Open(path, FileAccess::kReadOnly);
  if (!file.IsOpen()) {
    // Only a missing file counts as empty. If an unreadable one did too, a caller that saves
    // afterwards would replace its settings.
    if (file.NotFound()) return IniFile();
    throw Error(ReadMessage(path, file.error().value()));
  }
  const std::optional<std::string> text = file.ReadToEnd();
  if (!text) throw Error(ReadMessage(path, file.error().value()));
  return Parse(*text);
}

void IniFile::SaveAtomically(const std::string& path, std::string_view text) {
  // WriteFileAtomically returns a value only on failure, so an empty optional means the file was
  // replaced.
  if (const std::optional<ReplaceFailure> failure = WriteFileAtomically(path, text)) {
    throw Error(WriteMessage(path, failure->error.value()));
  }
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (EqualsIgnoringAsciiCase(section.name, name)) return &section;
  }
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  // The const is only added here to share the lookup above; the object itself is not const, so
  // casting it away again is allowed.
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  for (const Line& line : found->lines) {
    // A line "key=" gives an empty string, which callers can tell from nullopt for a missing key.
    if (line.is_key && EqualsIgnoringAsciiCase(line.text, key)) return line.value;
  }
  return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // All checks run before the first change, so a refused call leaves the contents as they were.
  CheckName(section, "section");
  CheckName(key, "key");
  if (HasLineBreak(value)) {
    throw Error("Значение \"" + std::string(key) +
                "\" нельзя записать в файл настроек: оно содержит перевод строки");
  }
  Section* target = FindSection(section);
  // Removing a key never creates a section, and a section that loses its last line keeps its
  // header.
  if (value.empty()) {
    if (target == nullptr) return;
    std::erase_if(target->lines, [key](const Line& line) {
      return line.is_key && EqualsIgnoringAsciiCase(line.text, key);
    });
    return;
  }
  if (target == nullptr) {
    sections_.push_back({std::string(section), {}});
    // The pointer is taken after the push_back, which may move the sections to new memory.
    target = &sections_.back();
  }
  for (Line& line : target->lines) {
    if (line.is_key && EqualsIgnoringAsciiCase(line.text, key)) {
      // Only the first match is changed, the one Get returns; later duplicates stay in the file as
      // they are.
      line.value = value;
      return;
    }
  }
  target->lines.push_back({true, std::string(key), std::string(value)});
}

std::string IniFile::Serialize() const {
  std::string text;
  for (const std::string& line : preamble_) {
    text.append(line).append(kLineEnd);
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) text.append(kLineEnd);
    text.append("[").append(sections_[i].name).append("]").append(kLineEnd);
    for (const Line& line : sections_[i].lines) {
      text.append(line.text);
      // The flag and not the value decides about "=", so a key with an empty value is still
      // written as "key=".
      if (line.is_key) text.append("=").append(line.value);
      text.append(kLineEnd);
    }
  }
  return text;
}

}  // namespace ionlog
