#pragma once

// What a command-line program gets from the system at its start, the same way everywhere.

#include <string>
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

}  // namespace ionlog
