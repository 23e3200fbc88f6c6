// ionlog-tool request / decode: the meter's request frames and the decoding of a measurement
// reply, as the acquisition worker does them.
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/protocol/frame.h"
#include "device/protocol/reading.h"
#include "platform/parse.h"
#include "tool/commands.h"

namespace ionlog::tool {
namespace {

// Converts between command-line text and the meter's bytes without opening a port. The request
// path checks its numbers, has the protocol layer build the frame and prints it as hex; the decode
// path turns hex text into bytes, copies those after the start byte into a fixed-size body, has it
// checked and prints NAME=value lines. Wrong arguments end in UsageError with status 2, while
// well-formed hex that fails the reply check gives status 1.
constexpr char kRequestUsage[] = "request CMD [PARAM]  (CMD 1-5, PARAM 0-255)";
constexpr char kDecodeUsage[] =
    "decode HEX...  (measurement reply from its 40 start byte, hex pairs)";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Hex pairs over all arguments, blanks anywhere between digits; nullopt, with the reason, on
// anything else or an odd count of digits.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const std::vector<std::string>& args,
                                                       std::string& reason) {
  std::vector<std::uint8_t> bytes;
  // Holds the first digit of a pair until its second arrives, -1 meaning none is waiting. It
  // outlives the loop over the arguments, so "4" and "0" given separately still make the byte
  // 0x40.
  int high = -1;
  for (const std::string& arg : args) {
    for (const char c : arg) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      const int digit = HexDigit(c);
      if (digit < 0) {
        reason = "HEX: " + arg + " is not hex digits";
        return std::nullopt;
      }
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
  }
  // Arguments of nothing but blanks count as missing too; a lone digit leaves high set and falls
  // through to the odd-count reason.
  if (bytes.empty() && high < 0) {
    reason = MissingArgument("HEX");
    return std::nullopt;
  }
  if (high >= 0) {
    reason = "HEX: an odd number of hex digits";
    return std::nullopt;
  }
  return bytes;
}

void PrintField(const char* name, const std::string& text) {
  PrintOut("%s=%s\n", name, text.c_str());
}

// An absent value still prints its line, as "NAME=", so the set of lines stays the same for every
// accepted frame.
void PrintField(const char* name, const std::optional<std::string>& text) {
  PrintField(name, text.value_or(std::string()));
}

}  // namespace

int RunRequest(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError(MissingArgument("CMD"), {kRequestUsage});
  if (args.size() > 2) return UsageError(UnexpectedArgument(args[2]), {kRequestUsage});
  std::string reason;
  const std::optional<int64_t> command =
      ParseNumberArgument("CMD", args[0], kFirstCommand, kLastCommand, reason);
  // PARAM is not parsed after a bad CMD, so reason keeps the message about CMD; without PARAM the
  // byte is 0.
  const std::optional<int64_t> parameter =
      !command           ? std::nullopt
      : args.size() == 2 ? ParseNumberArgument("PARAM", args[1], 0, 255, reason)
                         : std::optional<int64_t>(0);
  if (!command || !parameter) return UsageError(reason, {kRequestUsage});
  const RequestFrame frame =
      BuildRequest(static_cast<std::uint8_t>(*command), static_cast<std::uint8_t>(*parameter));
  std::string line;
  for (const std::uint8_t byte : frame) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (!line.empty()) line += ' ';
    line += kDigits[byte >> 4];
    line += kDigits[byte & 0x0F];
  }
  PrintOut("%s\n", line.c_str());
  return kExitOk;
}

int RunDecode(const std::vector<std::string>& args) {
  std::string reason;
  const std::optional<std::vector<std::uint8_t>> frame = ParseHexBytes(args, reason);
  if (!frame) return UsageError(reason, {kDecodeUsage});
  // As on the line: no start byte means no body bytes; otherwise every byte after it arrived.
  const bool start_found = frame->front() == kReplyStartByte;
  // ParseHexBytes never returns an empty vector, so front() above is valid. The count includes
  // bytes beyond the body's size, although the copy below stops there.
  const std::size_t received = start_found ? frame->size() - 1 : 0;
  std::array<std::uint8_t, kMeasurementBodyLength> body{};
  if (start_found) {
    for (std::size_t i = 0; i < body.size() && i < received; ++i) body[i] = (*frame)[i + 1];
  }
  // Must come before decoding: bytes that did not arrive are zeros in body, and just the count in
  // received tells them from real ones.
  if (!IsValidReply(kCommandMeasure, body, received)) {
    WriteErr("rejected\n");
    return kExitFailure;
  }
  const RecordValues values =
      MakeRecordValues(DecodeMeasurement(body), CurrentLocalDateTime(), ".", ":");
  PrintField("NDEV", std::to_string(values.ndev));
  PrintField("MODE", std::to_string(values.mode));
  PrintField("CHAN", std::to_string(values.chan));
  PrintField("UNIT", values.unit);
  PrintField("ION", values.ion);
  PrintField("VALUE", values.value);
  PrintField("T", values.t);
  PrintField("DEV_TIME", values.dev_time);
  PrintField("DEV_DATE", values.dev_date);
  return kExitOk;
}

}  // namespace ionlog::tool
