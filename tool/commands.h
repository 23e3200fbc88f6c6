#pragma once

#include <string>
#include <vector>

namespace ionlog::tool {

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the operation failed; its message is on stderr
inline constexpr int kExitUsage = 2;    // the command line was wrong; a usage line is on stderr

// Writes the cells as one line to standard output, a tab between two cells.
void PutLine(const std::vector<std::string>& cells);

// Each command takes the arguments after its name.
int RunRequest(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunDump(const std::vector<std::string>& args);
int RunCopy(const std::vector<std::string>& args);
int RunClipboard(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunStats(const std::vector<std::string>& args);
int RunCollect(const std::vector<std::string>& args);
int RunMeter(const std::vector<std::string>& args);
int RunMirror(const std::vector<std::string>& args);

}  // namespace ionlog::tool
