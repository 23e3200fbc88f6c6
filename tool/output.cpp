/*
 * Builds the tool's output and turns failures into exit codes: results go to standard output as
 * tab-separated lines, while messages, usage errors and progress go to standard error. The print
 * functions format the whole text first and hand it to WriteOut or WriteErr. Argument parsers fill
 * a reason, which UsageError prints with the usage; exceptions pass through ReportFailure or
 * ReportTableFailure to PrintFailure, which adds the system's cause. Calls share no state, except
 * that the callback from TerminalProgress remembers the percentage it last showed.
 */
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "dbf/dbf_errors.h"
#include "dbf/dbf_table.h"
#include "log/table/log_fields_check.h"
#include "platform/error.h"
#include "platform/parse.h"
#include "platform/process.h"
#include "tool/commands.h"

namespace ionlog::tool {

bool WriteOut(std::string_view text) { return WriteStandardStream(StandardStream::kOutput, text); }

// The result of the write is dropped: with standard error gone there is nowhere left to report it.
void WriteErr(std::string_view text) { WriteStandardStream(StandardStream::kError, text); }

namespace {

std::string Format(const char* format, std::va_list args) {
  std::va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
  // first call.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  // The measured size excludes the terminating zero. For "%d%%" with 42 it is 3: the string gets 3
  // characters, and the second pass is allowed 4 bytes, the last being the string's own
  // terminator. A formatting error gives a negative size and so an empty text.
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace

void PrintOut(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteOut(Format(format, args));
  va_end(args);
}

void PrintErr(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteErr(Format(format, args));
  va_end(args);
}

void WriteOutOrThrow(std::string_view piece) {
  if (!WriteOut(piece)) ThrowWriteFailed();
}

// Cells are joined unescaped, so a cell must not contain a tab or a line break. {"sent", "12"}
// becomes sent, a tab, 12 and a newline, handed over in one write; false means that write failed.
bool PutLine(const std::vector<std::string>& cells) {
  std::string line;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  line += '\n';
  return WriteOut(line);
}

namespace {

// Characters, not bytes: a UTF-8 continuation byte adds none.
size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. A two-byte
  // letter such as C3 A9 therefore counts once.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The words of a usage line, a bracketed option with its value ("[--port NAME]") as one.
std::vector<std::string_view> UsageWords(std::string_view usage) {
  std::vector<std::string_view> words;
  size_t start = 0, depth = 0;
  // The loop runs one step past the end so that the last word is pushed by the same branch as the
  // others. Spaces in a row yield no empty words, because a word needs i > start.
  for (size_t i = 0; i <= usage.size(); ++i) {
    if (i == usage.size() || (usage[i] == ' ' && depth == 0)) {
      if (i > start) words.push_back(usage.substr(start, i - start));
      start = i + 1;
    } else if (usage[i] == '[') {
      ++depth;
    } else if (usage[i] == ']' && depth > 0) {
      --depth;
    }
  }
  return words;
}

}  // namespace

// The lead is not followed by an added space, so it must bring its own. With the lead "usage: " (7
// columns) and the command stats, continuation lines are indented by 7 + 5 + 1 = 13.
std::string WrapUsage(std::string_view lead, std::string_view usage) {
  const std::vector<std::string_view> words = UsageWords(usage);
  std::string text(lead);
  size_t column = CharacterCount(lead);
  size_t indent = column;
  for (size_t i = 0; i < words.size(); ++i) {
    const size_t width = CharacterCount(words[i]);
    // The 1 is the space before the word, so a line may fill kHelpColumns exactly. The word right
    // after the command's name is never moved down, as its new line would start at the same
    // column; a word wider than the space left overflows uncut.
    if (i > 1 && column + 1 + width > kHelpColumns) {
      text += '\n';
      text.append(indent, ' ');
      column = indent;
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    text += words[i];
    column += width;
    if (i == 0) indent = column + 1;  // under the word after the command's name
  }
  return text + '\n';
}

int UsageError(std::string_view reason, std::initializer_list<std::string_view> usages) {
  std::string text(reason);
  text += '\n';
  // One line each, however long: scripts and tests read the usage after the reason as one line.
  for (std::string_view usage : usages) {
    text += "usage: ionlog-tool ";
    text += usage;
    text += '\n';
  }
  WriteErr(text);
  return kExitUsage;
}

// Both bounds are inclusive, and reason is written only on failure. With min 1, the text "0" for
// --tail is refused as not between 1 and the maximum.
std::optional<int64_t> ParseNumberArgument(std::string_view name, std::string_view text,
                                           int64_t min, int64_t max, std::string& reason) {
  const std::optional<int64_t> number = ParseWholeNumber(text);
  if (!number) {
    reason = std::string(name) + ": " + std::string(text) + " is not a whole number";
    return std::nullopt;
  }
  if (*number < min || *number > max) {
    reason = std::string(name) + ": " + std::string(text) + " is not between " +
             std::to_string(min) + " and " + std::to_string(max);
    return std::nullopt;
  }
  return number;
}

std::string UnknownOption(std::string_view option) {
  return "unknown option " + std::string(option);
}

std::string MissingValue(std::string_view option) {
  return std::string(option) + ": the value is missing";
}

std::string GivenTwice(std::string_view option) { return std::string(option) + " is given twice"; }

std::string UnexpectedArgument(std::string_view arg) {
  return "unexpected argument " + std::string(arg);
}

std::string MissingArgument(std::string_view argument) {
  return std::string(argument) + " is missing";
}

std::string FileErrorReason(const std::error_code& cause) {
  // An empty result tells PrintFailure to leave out the second line.
  if (!cause) return {};
  // The platform layer gives the portable meaning of the errors it tells apart, on Windows as
  // well (a sharing or lock violation is "try again", access denied is "permission denied").
  const std::errc portable = static_cast<std::errc>(cause.default_error_condition().value());
  // The switch is valid only for generic codes: the same number in another category means
  // something else, so those fall through to the numeric text below.
  if (cause.default_error_condition().category() == std::generic_category()) {
    switch (portable) {
      case std::errc::resource_unavailable_try_again:
        return "the file is in use by another program";
      case std::errc::device_or_resource_busy:
        return "the file is open already in this program";
      case std::errc::permission_denied:
      case std::errc::operation_not_permitted:
        return "no permission";
      case std::errc::no_such_file_or_directory:
        return "no such folder";
      case std::errc::not_a_directory:
        return "a part of the path is not a folder";
      case std::errc::is_a_directory:
        return "it is a folder";
      case std::errc::read_only_file_system:
        return "the disk is read-only";
      case std::errc::no_space_on_device:
        return "the disk is full";
      case std::errc::filename_too_long:
        return "the name is too long";
      case std::errc::invalid_argument:
        return "the name is not valid";
      case std::errc::too_many_files_open:
      case std::errc::too_many_files_open_in_system:
        return "too many files are open";
      default:
        return cause.message();
    }
  }
  // A system error without a portable meaning: its number (the system's own text may not be
  // UTF-8).
  return "system error " + std::to_string(cause.value());
}

namespace {

// The message and, on a second line, the system's reason.
int PrintFailure(std::string text, const std::exception& error) {
  text += '\n';
  // Only Error carries a system cause; other exceptions print their message alone.
  if (const auto* failure = dynamic_cast<const Error*>(&error)) {
    const std::string reason = FileErrorReason(failure->cause());
    if (!reason.empty()) text += reason + '\n';
  }
  WriteErr(text);
  return kExitFailure;
}

}  // namespace

int ReportFailure(const std::exception& error) { return PrintFailure(error.what(), error); }

int ReportTableFailure(const std::string& table, const std::exception& error) {
  // The messages of a table that is missing or cannot be opened carry its path already.
  if (const auto* foreign = dynamic_cast<const NotALogTableError*>(&error)) {
    return PrintFailure(table + ": " + foreign->EnglishReason(), error);
  }
  if (dynamic_cast<const InvalidDbfError*>(&error) != nullptr) {
    return PrintFailure(table + ": " + error.what(), error);
  }
  return ReportFailure(error);
}

void OpenTableToRead(DbfTable& table, const std::string& path, TableUse use) {
  DbfTable::FieldsCheck check;
  if (use == TableUse::kLogTable) {
    // The lambda refers to the caller's path, so it must not outlive that string. For other uses
    // check stays empty and no log fields are required.
    check = [&path](const std::vector<FieldInfo>& fields) { RequireLogFields(path, fields); };
  }
  table.Open(path, OpenMode::kReadOnly, check);
}

ProgressCallback TerminalProgress(std::string_view command, bool to_stdout) {
  // An empty callback means no progress is shown. That is also chosen when results go to the same
  // terminal, where the redrawn line would mix with them.
  if (!StandardErrorIsTerminal() || (to_stdout && StandardOutputIsTerminal())) return {};
  // The command is copied into prefix because the view may not outlive this call. Starting shown
  // at -1 lets 0% be drawn.
  return [prefix = std::string(command) + ": ", shown = -1](int64_t done, int64_t total) mutable {
    // A total of 0 counts as finished, which avoids the division; 50 of 200 gives 25.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // The wipe covers the prefix plus 4 columns, the width of "100%". For the prefix "stats: "
    // that is 7 + 4 = 11 spaces between two carriage returns.
    if (done >= total) {
      // The line is wiped, so that what follows on the terminal starts clean.
      PrintErr("\r%*s\r", static_cast<int>(prefix.size()) + 4, "");
    } else if (percent != shown) {
      PrintErr("\r%s%d%%", prefix.c_str(), percent);
    }
    shown = percent;
    return true;
  };
}

}  // namespace ionlog::tool
