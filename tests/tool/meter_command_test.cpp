// ionlog-tool meter info / set against the simulated meter in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using ionlog::testing::ProgramRun;
using ionlog::testing::RunProgram;
using ionlog::testing::RunTool;

// The simulated meter's set-up as the tool prints it, with the current mode, unit and channel
// lines given.
std::string SetupText(const std::string& mode, const std::string& unit,
                      const std::string& channel) {
  return "factory number: 1234\n"
         "modes (position, mode):\n"
         "  0  N   1      H\u207A\n"
         "  1  N   2      Eh\n"
         "  2  N  14     Ca\u00B2\u207A\n"
         "  3  N  43     \u0422\u0435\u043C\u043F\u0435\u0440\u0430\u0442\u0443\u0440\u0430\n"
         "mode: " +
         mode + "\nunit: " + unit + "\nchannel: " + channel + "\n";
}

const char kModeOne[] = "0  N   1      H\u207A";
const char kModeFourteen[] = "2  N  14     Ca\u00B2\u207A";

// The tool with the simulated meter switched to a misbehaviour through its test hook.
ProgramRun RunWithFault(const std::string& fault, const std::vector<std::string>& args) {
#if defined(_WIN32)
  // No env program: the child inherits this process's environment for the one run.
  _putenv_s("IONLOG_SIM_FAULT", fault.c_str());
  std::vector<std::string> argv{IONLOG_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramRun run = RunProgram(argv);
  _putenv_s("IONLOG_SIM_FAULT", "");
  return run;
#else
  std::vector<std::string> argv{"env", "IONLOG_SIM_FAULT=" + fault, IONLOG_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
#endif
}

TEST(MeterCommand, InfoPrintsTheSetUp) {
  const ProgramRun run = RunTool({"meter", "info", "--port", "SIM", "--virtual-time"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, SetupText(kModeOne, "1 pH", "1"));
}

TEST(MeterCommand, SetChangesEachFieldAndPrintsWhatTheMeterReports) {
  const struct {
    std::vector<std::string> options;
    std::string mode, unit, channel;
  } cases[] = {
      // The meter switches to a unit of the new mode by itself.
      {{"--mode", "2"}, kModeFourteen, "9 pX", "1"},
      {{"--unit", "2"}, kModeOne, "2 \u043C\u0412", "1"},
      {{"--channel", "5"}, kModeOne, "1 pH", "5"},
      // Sent in the order mode, unit, channel whatever the order given.
      {{"--channel", "3", "--unit", "10", "--mode", "2"},
       kModeFourteen,
       "10 \u043C\u0433/\u043A\u0433",
       "3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"meter", "set", "--port", "SIM", "--virtual-time"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, SetupText(c.mode, c.unit, c.channel)) << ::testing::PrintToString(args);
  }
}

// A part of the set-up the meter kept rather than take the value asked for fails the command,
// and stderr names it; stdout still shows the set-up the meter reports.
TEST(MeterCommand, SetThatTheMeterRefusesFailsAndSaysWhatItKept) {
  const struct {
    std::vector<std::string> options;
    std::string mode, unit, err;
  } cases[] = {
      {{"--mode", "3", "--unit", "0"},
       "3  N  43     \u0422\u0435\u043C\u043F\u0435\u0440\u0430\u0442\u0443\u0440\u0430",
       "15 \u00B0C",
       "the meter kept unit 15 (\u00B0C); unit 0 is not offered in this mode\n"},
      {{"--unit", "10"},
       kModeOne,
       "1 pH",
       "the meter kept unit 1 (pH); unit 10 is not offered in this mode\n"},
      // The mode is taken, the unit of the old mode is not.
      {{"--mode", "2", "--unit", "1"},
       kModeFourteen,
       "9 pX",
       "the meter kept unit 9 (pX); unit 1 is not offered in this mode\n"},
      {{"--mode", "10"},
       kModeOne,
       "1 pH",
       "the meter kept mode position 0 (mode 1, H\u207A); position 10 is not in its list of 4 "
       "modes\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"meter", "set", "--port", "SIM", "--virtual-time"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 1) << ::testing::PrintToString(args);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, SetupText(c.mode, c.unit, "1"));
  }
}

TEST(MeterCommand, MeterWithoutAUsableAnswerFails) {
  const struct {
    std::string fault;
    std::vector<std::string> args;
  } cases[] = {
      {"silent", {"meter", "info", "--port", "SIM", "--virtual-time"}},
      {"silent", {"meter", "set", "--port", "SIM", "--virtual-time", "--channel", "2"}},
      {"no-modes", {"meter", "info", "--port", "SIM", "--virtual-time"}},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunWithFault(c.fault, c.args);
    EXPECT_EQ(run.status, 1) << c.fault;
    EXPECT_EQ(run.out, "") << c.fault;
    EXPECT_EQ(run.err.rfind("no configuration from the meter on SIM: ", 0), 0u) << run.err;
  }
}

// The reason is the one the worker gave: no answer at all, or an answer out of range.
TEST(MeterCommand, MeterWithoutASetUpSaysWhy) {
  const struct {
    std::string fault;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"silent",
       {"meter", "info", "--port", "SIM", "--virtual-time"},
       "no configuration from the meter on SIM: no answer within 6 passes\n"},
      {"silent",
       {"meter", "set", "--port", "SIM", "--virtual-time", "--unit", "2"},
       "no configuration from the meter on SIM: no answer within 6 passes\n"},
      {"no-modes",
       {"meter", "info", "--port", "SIM", "--virtual-time"},
       "no configuration from the meter on SIM: a mode count, mode position or channel out of "
       "range\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunWithFault(c.fault, c.args);
    EXPECT_EQ(run.status, 1) << c.fault;
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(MeterCommand, PortThatCannotBeOpened) {
  const ProgramRun run = RunTool({"meter", "info", "--port", "/nonexistent/tty"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error 10.12\ncannot open the port /nonexistent/tty\n");
}

TEST(MeterCommand, UsageErrorsSendNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"status", "--port", "SIM"},
      {"info"},
      {"info", "--port"},
      {"info", "--port", "SIM", "--mode", "1"},
      {"info", "--port", "ttyS0", "--virtual-time"},
      {"info", "--port", "SIM", "--port", "SIM"},
      {"set", "--port", "SIM"},
      {"set", "--port", "SIM", "--mode", "44"},
      {"set", "--port", "SIM", "--mode", "-1"},
      {"set", "--port", "SIM", "--unit", "17"},
      {"set", "--port", "SIM", "--channel", "0"},
      {"set", "--port", "SIM", "--channel", "6"},
      {"set", "--port", "SIM", "--channel", "x"},
      {"set", "--port", "SIM", "--channel", "1", "--channel", "2"},
      {"set", "--mode", "1"},
  };
  for (const auto& args : cases) {
    std::vector<std::string> argv{"meter"};
    argv.insert(argv.end(), args.begin(), args.end());
    // A silent meter would make any run that sends something fail with status 1, not 2.
    const ProgramRun run = RunWithFault("silent", argv);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.out, "");
    // The reason on the first line, the usage on the second.
    EXPECT_EQ(run.err.find("\nusage: ionlog-tool meter "), run.err.find('\n')) << run.err;
  }
}

}  // namespace
