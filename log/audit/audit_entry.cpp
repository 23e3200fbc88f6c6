/*
 * Turns an audit entry into its tab-separated line and reads such a line back. Writing goes
 * through AuditLineContent, which escapes the texts, and ChainHash, which ties that content to the
 * hash before it. Reading has two paths: ScanAuditLine hands out views into a line that has no
 * escapes, and ParseAuditLine reads any line into an entry that owns its texts. Both apply the
 * same rules to an escape-free line, so a change to one belongs in the other as well.
 */
#include "log/audit/audit_entry.h"

#include "platform/parse.h"
#include "platform/sha256.h"
#include "platform/utf8_text.h"

namespace ionlog {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr size_t kFixedCells = 6;  // seq, time, computer, user, program, kind

// The length of the well-formed UTF-8 character at the start of `s`, or 0.
size_t Utf8Length(std::string_view s) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  if (bytes[0] < 0x80) return 1;
  size_t invalid = 0;
  return Utf8SequenceLength(bytes, s.size(), &invalid);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsHash(std::string_view text) {
  // Only lowercase digits pass, though HexValue takes both cases for escapes: the chain covers the
  // previous hash as text, so another spelling would give another hash.
  if (text.size() != kAuditGenesisHash.size()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A line with n tabs gives n + 1 cells, empty ones included, so an empty line gives one empty
// cell. The views point into `line`.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> cells;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return cells;
    start = tab + 1;
  }
}

}  // namespace

// The first pair with the key wins. The view points into this entry's own details and lasts only
// while they stay unchanged.
std::optional<std::string_view> AuditEntry::Detail(std::string_view key) const {
  for (const auto& [k, v] : details) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<int64_t> AuditEntry::Number(std::string_view key) const {
  const std::optional<std::string_view> text = Detail(key);
  if (!text) return std::nullopt;
  return ParseWholeNumber(*text);
}

std::string EscapeAuditText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.front());
    size_t length = 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || (length = Utf8Length(text)) == 0) {
      // The UTF-8 test may have left 0 here, and removing no bytes would loop for ever. One byte
      // is escaped at a time: 0x1B splits into 1 and 11 and becomes \x1B.
      length = 1;
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::optional<std::string> UnescapeAuditText(std::string_view cell) {
  std::string out;
  out.reserve(cell.size());
  for (size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      out += cell[i];
      continue;
    }
    if (++i >= cell.size()) return std::nullopt;
    switch (cell[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        // Both digits must be there: in the cell \x4 the x is at 1, and 1 + 2 reaches the size 3,
        // so it is refused.
        if (i + 2 >= cell.size()) return std::nullopt;
        const int high = HexValue(cell[i + 1]);
        const int low = HexValue(cell[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // \x41 gives 4 * 16 + 1 = 65, the letter A. The step of 2 leaves `i` on the last digit,
        // and the loop moves past it.
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string AuditLineContent(const AuditEntry& entry) {
  std::string line = std::to_string(entry.seq);
  // ParseAuditLine fills its `fixed` array in this same order; the two must change together, along
  // with kFixedCells.
  for (std::string_view cell : {std::string_view(entry.time), std::string_view(entry.by.computer),
                                std::string_view(entry.by.user), std::string_view(entry.by.program),
                                std::string_view(entry.kind)}) {
    line += '\t';
    line += EscapeAuditText(cell);
  }
  for (const auto& [key, value] : entry.details) {
    line += '\t';
    line += EscapeAuditText(key);
    line += '=';
    line += EscapeAuditText(value);
  }
  return line;
}

std::string ChainHash(std::string_view previous_hash, std::string_view content) {
  std::string covered;
  covered.reserve(previous_hash.size() + 1 + content.size());
  covered.append(previous_hash);
  covered += '\t';
  covered.append(content);
  return Sha256Hex(covered);
}

std::optional<AuditEntry> ParseAuditLine(std::string_view line, std::string& reason) {
  const std::vector<std::string_view> cells = SplitTabs(line);
  if (cells.size() < kFixedCells + 1) {
    reason = "too few cells";
    return std::nullopt;
  }
  AuditEntry entry;
  const std::optional<int64_t> seq = ParseWholeNumber(cells[0]);
  if (!seq || *seq < 1) {
    reason = "no entry number";
    return std::nullopt;
  }
  entry.seq = *seq;
  std::string* fixed[] = {&entry.time, &entry.by.computer, &entry.by.user, &entry.by.program,
                          &entry.kind};
  for (size_t i = 0; i < std::size(fixed); ++i) {
    std::optional<std::string> text = UnescapeAuditText(cells[i + 1]);
    if (!text) {
      reason = "a malformed escape";
      return std::nullopt;
    }
    *fixed[i] = std::move(*text);
  }
  if (entry.kind.empty()) {
    reason = "no kind";
    return std::nullopt;
  }
  // The last cell is the hash, so the details stop before it: with 9 cells they are cells 6 and 7.
  for (size_t i = kFixedCells; i + 1 < cells.size(); ++i) {
    // The split comes before unescaping and takes the first "=", so a value may hold more of them,
    // and a \x3D in the key does not separate.
    const size_t equals = cells[i].find('=');
    if (equals == std::string_view::npos) {
      reason = "a detail without \"=\"";
      return std::nullopt;
    }
    std::optional<std::string> key = UnescapeAuditText(cells[i].substr(0, equals));
    std::optional<std::string> value = UnescapeAuditText(cells[i].substr(equals + 1));
    if (!key || !value) {
      reason = "a malformed escape";
      return std::nullopt;
    }
    entry.details.emplace_back(std::move(*key), std::move(*value));
  }
  if (!IsHash(cells.back())) {
    reason = "no hash";
    return std::nullopt;
  }
  entry.hash = cells.back();
  return entry;
}

std::optional<AuditLineHead> ScanAuditLine(std::string_view line) {
  // An escaped text would need a copy to be read, while the head holds only views. They last no
  // longer than the bytes of `line`.
  if (line.find('\\') != std::string_view::npos) return std::nullopt;
  AuditLineHead head;
  bool seen_record = false;
  bool seen_records = false;
  size_t index = 0;
  size_t start = 0;
  for (;; ++index) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      // The last cell is the hash, after the fixed cells.
      const std::string_view hash = line.substr(start);
      // `index` equals the number of cells before this one, so less than 6 means that a fixed cell
      // is missing.
      if (index < kFixedCells || !IsHash(hash)) return std::nullopt;
      head.hash = hash;
      return head;
    }
    const std::string_view cell = line.substr(start, tab - start);
    start = tab + 1;
    if (index == 0) {
      const std::optional<int64_t> seq = ParseWholeNumber(cell);
      if (!seq || *seq < 1) return std::nullopt;
      head.seq = *seq;
    } else if (index == kFixedCells - 1) {
      if (cell.empty()) return std::nullopt;
      head.kind = cell;
    } else if (index >= kFixedCells) {
      const size_t equals = cell.find('=');
      if (equals == std::string_view::npos) return std::nullopt;
      // The first detail of a key is the one AuditEntry::Detail finds.
      const std::string_view key = cell.substr(0, equals);
      // The flag is set even when the value is not a number, so a later pair cannot stand in for
      // the first: record=x followed by record=5 leaves head.record empty.
      if (key == "record" && !seen_record) {
        seen_record = true;
        head.record = ParseWholeNumber(cell.substr(equals + 1));
      } else if (key == "records" && !seen_records) {
        seen_records = true;
        head.records = ParseWholeNumber(cell.substr(equals + 1));
      }
    }
  }
}

// AuditJournal::Open reads escape-free lines of these kinds by their head alone, and
// HighestJournaledAfter counts their record numbers; adding a kind changes both.
bool IsReadingKind(std::string_view kind) {
  return kind == audit_kind::kAppend || kind == audit_kind::kExisting ||
         kind == audit_kind::kRecovered;
}

}  // namespace ionlog
