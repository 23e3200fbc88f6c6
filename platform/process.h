#pragma once

// What a command-line program gets from the system at its start, the same way everywhere.

#include <string>
#include <string_view>
#include <vector>

namespace ionlog {

// The command-line arguments after the program's name, as UTF-8 (on Windows from the wide
// command line, since `argv` there holds the ANSI code page's text).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and standard error carry bytes unchanged (on Windows the C library would
// turn "\n" into CR LF and stop at a 0x1A byte in its default text mode).
void UseBinaryStandardStreams();

// Whether standard error is a terminal a person watches (a console on Windows; a pipe, a file
// or NUL is none), where a long command may show its progress.
bool StandardErrorIsTerminal();
// The same for standard output.
bool StandardOutputIsTerminal();

enum class StandardStream { kOutput, kError };

// Writes the UTF-8 `text` to standard output or standard error, unbuffered; false when the stream
// took less of it (a full disk, a closed pipe). A file or a pipe gets the bytes unchanged, the same
// on every system. A Windows console gets them as its wide characters (WriteConsoleW), since it
// would show UTF-8 bytes in its own code page: Cyrillic, "°C" and "H⁺" as box-drawing characters.
// A character whose bytes are split between two writes reaches the console whole (its start waits
// for the next write, or for the end of the program). Writes from several threads do not mix.
bool WriteStandardStream(StandardStream stream, std::string_view text);

}  // namespace ionlog
