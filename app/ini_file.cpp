#include "app/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "device/error.h"

namespace ionlog {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string_view Strip(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

void CheckName(std::string_view name, std::string_view what) {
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

// Closes a descriptor on every way out of a function.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the result, since close() can be the first to report a write error.
  int Close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    std::size_t end = text.find_first_of("\r\n");
    std::string_view raw = text.substr(0, end);
    if (end == text.npos) {
      text = {};
    } else {
      text.remove_prefix(end + (text.substr(end, 2) == kLineEnd ? 2 : 1));
    }
    std::string_view line = Strip(raw);
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      ini.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
    } else if (ini.sections_.empty()) {
      ini.preamble_.emplace_back(line);
    } else {
      std::size_t equals = line.find('=');
      Line parsed;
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
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return IniFile();
    throw Error(ReadMessage(path, errno));
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error(ReadMessage(path, errno));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return Parse(text);
}

void IniFile::SaveAtomically(const std::string& path, std::string_view text) {
  // A name of our own next to the target, so the rename stays within one file system.
  std::string temp_path;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp_path = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 99)) throw Error(WriteMessage(path, errno));
  }
  FileDescriptor temp(fd);
  auto fail = [&](int error) {
    ::unlink(temp_path.c_str());
    throw Error(WriteMessage(path, error));
  };

  struct stat old_file;
  if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    // Best effort: a file that cannot take the old permissions is still worth keeping.
    static_cast<void>(::fchmod(temp.get(), old_file.st_mode & 07777));
  }
  if (!WriteAll(temp.get(), text) || ::fsync(temp.get()) != 0) fail(errno);
  if (temp.Close() != 0) fail(errno);
  if (::rename(temp_path.c_str(), path.c_str()) != 0) fail(errno);

  // Make the rename itself durable; the data is already safe, so a failure here is not reported.
  FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) static_cast<void>(::fsync(folder.get()));
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (EqualsIgnoringAsciiCase(section.name, name)) return &section;
  }
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  for (const Line& line : found->lines) {
    if (line.is_key && EqualsIgnoringAsciiCase(line.text, key)) return line.value;
  }
  return std::nullopt;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckName(section, "section");
  CheckName(key, "key");
  if (HasLineBreak(value)) {
    throw Error("Значение \"" + std::string(key) +
                "\" нельзя записать в файл настроек: оно содержит перевод строки");
  }
  Section* target = FindSection(section);
  if (value.empty()) {
    if (target == nullptr) return;
    std::erase_if(target->lines, [key](const Line& line) {
      return line.is_key && EqualsIgnoringAsciiCase(line.text, key);
    });
    return;
  }
  if (target == nullptr) {
    sections_.push_back({std::string(section), {}});
    target = &sections_.back();
  }
  for (Line& line : target->lines) {
    if (line.is_key && EqualsIgnoringAsciiCase(line.text, key)) {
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
      if (line.is_key) text.append("=").append(line.value);
      text.append(kLineEnd);
    }
  }
  return text;
}

}  // namespace ionlog
