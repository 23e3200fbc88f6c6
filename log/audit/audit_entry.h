#pragma once

// One entry of a table's audit journal and its line of text. A journal is UTF-8 text, one entry
// per line, its cells separated by tabs (docs/audit-trail.md):
//
//   SEQ  TIME  COMPUTER  USER  PROGRAM  KIND  key=value ...  HASH
//
// SEQ counts from 1; TIME is ISO 8601 with the UTC offset; HASH is the SHA-256, as 64 lowercase
// hex digits, of the previous entry's HASH (64 zeros before the first), a tab, and the line up
// to the tab before HASH. Texts are escaped so that a cell never holds a tab, a line end or a
// byte that is not UTF-8, and every escape reads back to the exact bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ionlog {

// The hash "before" the first entry.
inline constexpr std::string_view kAuditGenesisHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

// The kinds of entries the program writes.
namespace audit_kind {
inline constexpr std::string_view kCreate = "create";        // New: an empty table made
inline constexpr std::string_view kOpen = "open";            // opened for writing (records=)
inline constexpr std::string_view kExisting = "existing";    // a record there when the trail began
inline constexpr std::string_view kAppend = "append";        // a reading appended
inline constexpr std::string_view kEdit = "edit";            // one field changed
inline constexpr std::string_view kDelete = "delete";        // one record marked deleted
inline constexpr std::string_view kClear = "clear";          // every record up to records= deleted
inline constexpr std::string_view kSaveAs = "save-as";       // a copy saved as target=
inline constexpr std::string_view kCopyOf = "copy-of";       // this table is a copy of source=
inline constexpr std::string_view kStart = "start";          // logging started (port=, meter=)
inline constexpr std::string_view kStop = "stop";            // logging stopped (port=, meter=)
inline constexpr std::string_view kRecovered = "recovered";  // found unjournaled after a crash
inline constexpr std::string_view kLost = "lost";  // journaled, but not in the table after a crash
inline constexpr std::string_view kTorn = "torn";  // the line before was cut by a crash
}  // namespace audit_kind

// Who wrote an entry: the same for every entry a program writes.
struct AuditIdentity {
  std::string computer;
  std::string user;
  std::string program;  // "ionlog 0.1.0"
};

struct AuditEntry {
  int64_t seq = 0;
  std::string time;
  AuditIdentity by;
  std::string kind;
  std::vector<std::pair<std::string, std::string>> details;  // key, value (unescaped)
  std::string hash;

  // The value of `key`, or nothing.
  std::optional<std::string_view> Detail(std::string_view key) const;
  // The value of `key` as a whole number, or nothing when it is missing or not one.
  std::optional<int64_t> Number(std::string_view key) const;
};

// `text` escaped for a cell: "\\", "\t", "\n", "\r", and "\xHH" for any other control character
// and for every byte that is not part of well-formed UTF-8.
std::string EscapeAuditText(std::string_view text);
// The bytes an escaped cell stands for; nothing when an escape is malformed.
std::optional<std::string> UnescapeAuditText(std::string_view cell);

// The line of `entry` up to the tab before its hash (what the hash covers after the previous).
std::string AuditLineContent(const AuditEntry& entry);
// The hash of an entry whose content is `content`, following `previous_hash`.
std::string ChainHash(std::string_view previous_hash, std::string_view content);

// What a reader of a whole journal needs of most lines: views into the line itself.
struct AuditLineHead {
  int64_t seq = 0;
  std::string_view kind;
  std::string_view hash;
  std::optional<int64_t> record;   // the detail "record", as AuditEntry::Number reads it
  std::optional<int64_t> records;  // the detail "records"
};

// The head of a well-formed line without an escape, read without copying a text: the same
// answers as ParseAuditLine for such a line. Nothing for any other line, which ParseAuditLine
// then reads (or says why it is not an entry).
std::optional<AuditLineHead> ScanAuditLine(std::string_view line);

// Whether an entry of `kind` is about a single reading as it was written (append, existing,
// recovered): most of a journal, and nothing a list of changes keeps.
bool IsReadingKind(std::string_view kind);

// Parses one line (without its line end). Nothing, with the reason in `reason`, when it is not
// a well-formed entry; the hash is not checked here.
std::optional<AuditEntry> ParseAuditLine(std::string_view line, std::string& reason);

}  // namespace ionlog
