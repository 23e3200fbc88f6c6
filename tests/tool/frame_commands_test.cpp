// Runs the built ionlog-tool and checks what it prints and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using ionlog::testing::RunTool;
using ToolResult = ionlog::testing::ProgramRun;

// A measurement reply worked out by hand (checksum bit by bit, outside the code under test):
// device 12345 (39 30), mode 14, channel 2, unit 1, value 7.0 (00 00 E0 40), temperature 22.5
// (00 00 B4 41), clock 14:05:09 28.02.09, CRC-16/MODBUS of offsets 1-25 = 0x0693, high byte first.
const char kAcceptedReply[] =
    "40 00 00 39 30 00 00 0E 02 01 00 00 E0 40 00 00 B4 41 0E 05 09 1C 02 09 00 00 00 06 93 00";
const char kAcceptedOutput[] =
    "NDEV=12345\n"
    "MODE=14\n"
    "CHAN=2\n"
    "UNIT=pH\n"
    "ION=Ca\u00B2\u207A\n"
    "VALUE=7.00 \n"
    "T=22.50 \u00B0C\n"
    "DEV_TIME=14:05:09\n"
    "DEV_DATE=28.02.09\n";

// Device 7, mode 45, channel 3, unit 17, value NaN (00 00 C0 7F), temperature -3.2, clock hour 24
// (invalid); CRC 0xCCB1.
const char kNotSuppliedReply[] =
    "40 00 00 07 00 00 00 2D 03 11 00 00 C0 7F CD CC 4C C0 18 00 00 01 01 14 00 00 00 CC B1 00";
// Codes without a name are shown as "?" and their number: unit 0x11 as ?17, mode 0x2D as ?45. The
// date bytes 01 01 14 would read 01.01.20, yet the invalid hour 24 leaves both the time and the
// date empty.
const char kNotSuppliedOutput[] =
    "NDEV=7\n"
    "MODE=45\n"
    "CHAN=3\n"
    "UNIT=?17\n"
    "ION=?45\n"
    "VALUE=\n"
    "T=-3.20 \u00B0C\n"
    "DEV_TIME=\n"
    "DEV_DATE=\n";

std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Status 2 sets a wrong command line apart from a frame that was read and rejected, which ends
// with 1.
void ExpectUsage(const ToolResult& result) {
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // The reason on the first line, the usage on the second.
  EXPECT_EQ(result.err.find("\nusage: ionlog-tool "), result.err.find('\n')) << result.err;
}

// Two line breaks in all: one ends the reason, the other a usage of a single line.
void ExpectOneLineUsage(const ToolResult& result) {
  ExpectUsage(result);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
}

TEST(RequestCommand, PrintsTheFrameOfCommandOne) {
  const ToolResult result = RunTool({"request", "1"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "21 0C 01 00 00 00 00 00 00 00 00 00 00 00 00 1B A5 8C 7C\n");
  EXPECT_EQ(result.err, "");
}

// The parameter fills the fourth byte, which is 00 for the request without one above. The two
// bytes before the closing 7C change with the contents.
TEST(RequestCommand, PrintsTheFrameWithAParameter) {
  const ToolResult result = RunTool({"request", "4", "7"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "21 0C 04 07 00 00 00 00 00 00 00 00 00 00 00 1B 5C 42 7C\n");
}

// The bad command numbers include 0 and 6, text, a digit with a letter after it and a negative
// number. As a parameter, 256 is the first value that does not fit its one byte.
TEST(RequestCommand, RejectsBadArgumentsWithAUsageLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"request"},
                                             {"request", "0"},
                                             {"request", "6"},
                                             {"request", "x"},
                                             {"request", "1x"},
                                             {"request", "-1"},
                                             {"request", "3", "256"},
                                             {"request", "3", "-1"},
                                             {"request", "3", ""},
                                             {"request", "3", "2", "1"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ExpectOneLineUsage(RunTool(args));
  }
}

TEST(DecodeCommand, PrintsTheRecordValuesOfAnAcceptedReply) {
  const ToolResult result = RunTool({"decode", kAcceptedReply});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kAcceptedOutput);
  EXPECT_EQ(result.err, "");
}

TEST(DecodeCommand, TakesHexWithoutBlanksAndInSeveralArguments) {
  const std::string compact = WithoutBlanks(kAcceptedReply);
  EXPECT_EQ(RunTool({"decode", compact}).out, kAcceptedOutput);
  // Twenty digits are ten whole bytes, so the cut falls between two bytes.
  EXPECT_EQ(RunTool({"decode", compact.substr(0, 20), compact.substr(20)}).out, kAcceptedOutput);
  std::string lower = compact;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The first two arguments hold three bytes, which are the six digits left off the rest. Blanks
  // inside one argument and lower-case digits are mixed in the same call.
  EXPECT_EQ(RunTool({"decode", "40", "00 00", lower.substr(6)}).out, kAcceptedOutput);
}

TEST(DecodeCommand, PrintsFieldsNotSuppliedWithNothingAfterTheSign) {
  const ToolResult result = RunTool({"decode", kNotSuppliedReply});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kNotSuppliedOutput);
}

TEST(DecodeCommand, RejectsAFrameThatFailsTheTests) {
  const std::string good = kAcceptedReply;
  // Each byte takes three characters, so 81 of them keep offsets 0 to 26, and the checksum bytes
  // 06 93 follow in the wrong order.
  const std::string swapped_checksum = good.substr(0, 81) + "93 06 00";
  // The byte at offset 1 becomes 01 while the checksum stays, and the checksum covers that offset.
  const std::string changed_byte = "40 01" + good.substr(5);
  // Dropping the last three characters leaves 29 of the 30 bytes; the next frame has 31.
  const std::string short_frame = good.substr(0, good.size() - 3);
  const std::string long_frame = good + " 00";
  // The checksum covers offsets 1 to 25 and still matches here, so only a test of the start byte
  // itself can reject this frame.
  const std::string no_start_byte = "41" + good.substr(2);
  for (const std::string& frame : {swapped_checksum, changed_byte, short_frame, long_frame,
                                   no_start_byte, std::string("40")}) {
    SCOPED_TRACE(frame);
    const ToolResult result = RunTool({"decode", frame});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "rejected\n");
  }
}

// Input that does not form whole bytes is a usage error with status 2, unlike the frames above: no
// digits at all, an odd count as in "400", or a character that is no hex digit, which includes the
// x of "0x40".
TEST(DecodeCommand, RejectsBadHexWithAUsageLine) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"decode"},
                                             {"decode", ""},
                                             {"decode", "4G"},
                                             {"decode", "400"},
                                             {"decode", "4", "00x"},
                                             {"decode", "0x40"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    ExpectOneLineUsage(RunTool(args));
  }
}

// Only ExpectUsage is used here, so the length of the usage for an unknown or absent command is
// left open.
TEST(Tool, UnknownCommandIsAUsageError) {
  ExpectUsage(RunTool({"frobnicate"}));
  ExpectUsage(RunTool({}));
}

}  // namespace
