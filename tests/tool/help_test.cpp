// ionlog-tool --help, help COMMAND and --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace {

using ionlog::testing::ProgramRun;
using ionlog::testing::RunTool;

// The loops below run over this array, so a command added here is looked for in the command list,
// asked for its own help and measured for width. A new command has to be entered by hand to get
// those checks.
const char* const kCommands[] = {"request", "decode", "info",    "dump",  "copy",   "clipboard",
                                 "export",  "stats",  "collect", "meter", "mirror", "audit"};

TEST(ToolHelp, EveryWayOfAskingPrintsTheCommandListToStdout) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // With a start position of 0, rfind can match at the very beginning alone, which makes it a
    // prefix test. The same idiom is used for the other "starts with" checks.
    EXPECT_EQ(run.out.rfind("Usage: ionlog-tool COMMAND [ARGS]\n", 0), 0u) << run.out;
    for (const char* command : kCommands) {
      // The line break and two spaces before the name and the space after it tie the match to an
      // entry of the list. A word such as "info" inside some description does not satisfy it.
      EXPECT_NE(run.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
    // --version is an option and so is missing from kCommands, yet the list has to show it as an
    // entry too.
    EXPECT_NE(run.out.find("\n  --version "), std::string::npos);
  }
}

TEST(ToolHelp, HelpOfACommandPrintsItsUsageAndDescription) {
  for (const char* command : kCommands) {
    const ProgramRun run = RunTool({"help", command});
    EXPECT_EQ(run.status, 0) << command;
    EXPECT_EQ(run.err, "");
    // The space after the name demands that the usage goes on with an argument or option, and
    // keeps a longer word that merely begins with the name from passing.
    EXPECT_EQ(run.out.rfind(std::string("Usage: ionlog-tool ") + command + " ", 0), 0u) << run.out;
    // A usage line and at least one line of description.
    EXPECT_GE(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  }
  // meter has two forms, info and set. The loop above sees the start of the first usage line, so
  // the second form is looked for here, on its own line after "or:".
  EXPECT_NE(RunTool({"help", "meter"}).out.find("\n  or:  ionlog-tool meter set "),
            std::string::npos);
}

// Every help text fits a console of 80 columns, counted in characters: at most 79 on a line, since
// a line that fills all 80 makes a Windows console wrap and leaves an empty line after it. A long
// usage continues on further lines, broken between words and never within brackets.
TEST(ToolHelp, EveryHelpTextFitsEightyColumns) {
  // Pairs rather than bare texts, so that a failure deep in the loops can say which request
  // printed the line that is too long.
  std::vector<std::pair<std::string, std::string>> texts;  // what was asked, what was printed
  texts.emplace_back("--help", RunTool({"--help"}).out);
  // Without a command the list goes to stderr, hence err here and out for the other texts.
  texts.emplace_back("no command (the short list)", RunTool({}).err);
  for (const char* command : kCommands) {
    texts.emplace_back(std::string("help ") + command, RunTool({"help", command}).out);
  }
  for (const auto& [asked, text] : texts) {
    // A fatal check, because back() on an empty string is undefined behaviour.
    ASSERT_FALSE(text.empty()) << asked;
    // The loop below measures what stands before each line break. Text after the last one would go
    // unmeasured, so the closing line break is demanded here.
    EXPECT_EQ(text.back(), '\n') << asked;
    size_t start = 0;
    // Each round looks at the half-open range from start to end, without the line break. The step
    // first moves start past that break and then searches from there; the comma operator
    // guarantees this order.
    for (size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
      const std::string line = text.substr(start, end - start);
      // UTF-8 continuation bytes start no character.
      const auto characters = std::count_if(line.begin(), line.end(), [](char c) {
        // The two top bits of a continuation byte are 10. The degree sign, bytes C2 B0, shows it:
        // C2 masked gives C0 and counts, B0 masked gives 80 and does not, so two bytes make one
        // character.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      });
      EXPECT_LE(characters, 79) << asked << ": " << line;
      // Equal numbers of opening and closing brackets on each line mean that no option group such
      // as [--port NAME] was split between two lines.
      EXPECT_EQ(std::count(line.begin(), line.end(), '['),
                std::count(line.begin(), line.end(), ']'))
          << asked << ": " << line;
    }
  }
}

// A wrapped usage says what its one-line form says, word for word: in `help COMMAND` and in the
// short list on a wrong command line.
TEST(ToolHelp, AWrappedUsageKeepsEveryWord) {
  const struct {
    std::vector<std::string> args;
    // Picks the stream to read, and with it whether a description follows the usage and has to be
    // cut off first.
    bool to_stderr;
    // Runs of blanks count as one here, so the words and their order matter and the places of the
    // line breaks do not. Rewrapping a usage leaves these strings valid; a new option means
    // editing them.
    std::string usage;  // the printed form with each line break and its indentation made a space
  } cases[] = {
      {{"help", "collect"},
       false,
       "Usage: ionlog-tool collect [--port NAME] [--interval SECONDS] [--count N] [--json] "
       "[--virtual-time] [--audit] [--mirror SERVICE] [--mirror-wait SECONDS] TABLE"},
      {{"help", "meter"},
       false,
       "Usage: ionlog-tool meter info --port NAME [--virtual-time] or: ionlog-tool meter set "
       "--port NAME [--mode POS] [--unit CODE] [--channel N] [--virtual-time]"},
      {{},
       true,
       "no command given usage: ionlog-tool COMMAND [ARGS] commands: ionlog-tool request CMD "
       "[PARAM] ionlog-tool decode HEX... ionlog-tool info TABLE ionlog-tool dump TABLE [--json] "
       "ionlog-tool copy [--audit] SOURCE TARGET ionlog-tool clipboard TABLE [--extended] "
       "ionlog-tool export TABLE OUT.xls|OUT.xlsx|OUT.csv [--extended] ionlog-tool stats TABLE "
       "[--from N] [--to N] [--rounded] ionlog-tool stats TABLE [--first K] [--last K] "
       "[--rounded] ionlog-tool stats TABLE [--tail K] [--rounded] ionlog-tool collect [--port "
       "NAME] [--interval SECONDS] [--count N] [--json] [--virtual-time] [--audit] [--mirror "
       "SERVICE] [--mirror-wait SECONDS] TABLE ionlog-tool audit TABLE [--json] ionlog-tool audit "
       "--verify TABLE ionlog-tool mirror TABLE --service NAME ionlog-tool mirror TABLE "
       "--connection CONNINFO ionlog-tool meter info --port NAME [--virtual-time] ionlog-tool "
       "meter set --port NAME [--mode POS] [--unit CODE] [--channel N] [--virtual-time]"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args);
    std::string printed = c.to_stderr ? run.err : run.out;
    // The usage is all of stderr, or the lines before the description, which start in the first
    // column.
    if (!c.to_stderr) {
      // end moves from the start of one line to the start of the next, and finally rests where the
      // description begins.
      size_t end = 0;
      // The usage's first line starts with "Usage: " and its continuation lines, like the "or:"
      // line of meter, are indented. The first line that has other text in its first column ends
      // the loop.
      while (end < printed.size() &&
             (printed.compare(end, 7, "Usage: ") == 0 || printed[end] == ' ')) {
        end = printed.find('\n', end) + 1;
      }
      printed.resize(end);
    }
    std::string joined;
    for (const char ch : printed) {
      if (ch == '\n' || ch == ' ') {
        // A line break with its indentation becomes one space: "TABLE" and "[--json]" on two lines
        // join as "TABLE [--json]". While joined is still empty no blank is added, so the result
        // has no leading space.
        if (!joined.empty() && joined.back() != ' ') joined += ' ';
      } else {
        joined += ch;
      }
    }
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    // The text as printed is shown on failure, since the joined form no longer tells where the
    // lines were broken.
    EXPECT_EQ(joined, c.usage) << printed;
  }
}

TEST(ToolHelp, HelpOfAnUnknownCommandIsAUsageError) {
  const struct {
    std::vector<std::string> args;
    // The whole first line of stderr without its line break.
    std::string reason;
  } cases[] = {
      {{"help", "nosuch"}, "unknown command nosuch"},
      {{"help", "info", "dump"}, "unexpected argument dump"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The full text is compared, so the usage line of help itself must follow the reason and
    // nothing may come after it.
    EXPECT_EQ(run.err, c.reason + "\nusage: ionlog-tool help [COMMAND]\n");
  }
}

// Every command says why a command line is wrong, on the first line of stderr, before its usage
// line: a value out of range names the option, the value and the range.
TEST(ToolHelp, AWrongCommandLineIsExplainedBeforeTheUsage) {
  // The first argument of each row is also the command whose usage must follow. The tables named
  // are not created by this test, so the complaint has to be about the command line and not about
  // a missing file. In the --mode row, -1 has to be read as the option's value, out of range, and
  // not as an unknown option.
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"request"}, "CMD is missing"},
      {{"request", "6"}, "CMD: 6 is not between 1 and 5"},
      {{"request", "1", "256"}, "PARAM: 256 is not between 0 and 255"},
      {{"request", "1", "2", "3"}, "unexpected argument 3"},
      {{"decode"}, "HEX is missing"},
      {{"decode", "40", "4G"}, "HEX: 4G is not hex digits"},
      {{"decode", "40 0"}, "HEX: an odd number of hex digits"},
      {{"info"}, "TABLE is missing"},
      {{"dump", "a.dbf", "b.dbf"}, "unexpected argument b.dbf"},
      {{"dump", "a.dbf", "--all"}, "unknown option --all"},
      {{"copy", "a.dbf"}, "TARGET is missing"},
      {{"clipboard", "a.dbf", "--wide"}, "unknown option --wide"},
      {{"export", "a.dbf"}, "OUT is missing"},
      {{"export", "a.dbf", "b.xls", "c.xls"}, "unexpected argument c.xls"},
      {{"stats", "t.dbf", "--from", "x"}, "--from: x is not a whole number"},
      {{"stats", "t.dbf", "--to"}, "--to: the value is missing"},
      {{"stats", "t.dbf", "--from", "5", "--to", "4"}, "--from: 5 is greater than --to 4"},
      {{"stats", "t.dbf", "--first", "0"}, "--first: 0 is not between 1 and 9223372036854775807"},
      {{"stats", "t.dbf", "--from", "1", "--last", "4"},
       "--from/--to and --first/--last cannot be given together"},
      {{"stats", "t.dbf", "--last", "3", "--last", "4"}, "--last is given twice"},
      {{"collect", "--interval", "2", "t.dbf"}, "--interval: 2 is not between 3 and 3600"},
      {{"collect", "--count", "0", "t.dbf"}, "--count: 0 is not between 1 and 9223372036854775807"},
      {{"collect", "--port", "SIM"}, "TABLE is missing"},
      {{"collect", "--virtual-time", "t.dbf"}, "--virtual-time: only with --port SIM"},
      {{"collect", "--fast", "t.dbf"}, "unknown option --fast"},
      {{"meter"}, "info or set is missing"},
      {{"meter", "status"}, "unknown meter command status"},
      {{"meter", "set", "--port", "SIM", "--unit", "99"}, "--unit: 99 is not between 0 and 16"},
      {{"meter", "set", "--port", "SIM", "--mode", "-1"}, "--mode: -1 is not between 0 and 43"},
      {{"meter", "set", "--port", "SIM", "--channel", "x"}, "--channel: x is not a whole number"},
      {{"meter", "set", "--port", "SIM"}, "nothing to set: give --mode, --unit or --channel"},
      {{"meter", "info"}, "--port is missing"},
      {{"meter", "info", "--port", "SIM", "--mode", "1"}, "unknown option --mode"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTool(c.args);
    // Status 2 stands for a wrong command line. A command that was understood but failed gives 1
    // in the tests of the table and meter commands.
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
    // For {"request", "6"} this gives "CMD: 6 is not between 1 and 5", a line break and "usage:
    // ionlog-tool request ". The rest of the usage is left open, so a change to its options does
    // not touch this test.
    const std::string expected = c.reason + "\nusage: ionlog-tool " + c.args[0] + " ";
    EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
  }
}

TEST(ToolHelp, VersionIsTheToolsNameAndTheProjectVersion) {
  const ProgramRun run = RunTool({"--version"});
  EXPECT_EQ(run.status, 0);
  // The version macro must expand to a string literal, because it is joined with the literals on
  // both sides at compile time.
  EXPECT_EQ(run.out, "ionlog-tool " IONLOG_TEST_PROJECT_VERSION "\n");
  EXPECT_EQ(run.err, "");
}

TEST(ToolHelp, NoCommandOrAnUnknownOneStillGivesTheShortListOnStderr) {
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{}, "no command given"},
      {{"nosuch"}, "unknown command nosuch"},
      {{"--nosuch"}, "unknown option --nosuch"},
      {{"--version", "x"}, "unexpected argument x"},
  };
  // The binding goes by position: the first field of the struct becomes args, the second reason.
  for (const auto& [args, reason] : cases) {
    const ProgramRun run = RunTool(args);
    EXPECT_EQ(run.err.rfind(reason + "\n", 0), 0u) << run.err;
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // The offset of the second line. Comparing the place where the heading is found with this
    // offset shows both that it is there and that nothing stands between it and the reason.
    const size_t usage = run.err.find('\n') + 1;  // after the reason
    EXPECT_EQ(run.err.find("usage: ionlog-tool COMMAND [ARGS]\ncommands:\n"), usage) << run.err;
    // One entry stands for the list here; AWrappedUsageKeepsEveryWord compares its full wording.
    EXPECT_NE(run.err.find("  ionlog-tool meter info "), std::string::npos);
  }
}

}  // namespace
