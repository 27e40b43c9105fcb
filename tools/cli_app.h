#pragma once
// zev-cli: the workstation's spectrum analysis without its windows, for whole series of files.
// The program's main() is a thin wrapper around runCli, so tests and benchmarks can also run it
// in process.
#include <ostream>
#include <string>
#include <vector>

namespace zev {

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // the progress line is shown only on a terminal
};

// Exit statuses.
inline constexpr int kExitOk = 0;           // every file was processed
inline constexpr int kExitFileFailed = 1;   // at least one file could not be processed
inline constexpr int kExitCannotStart = 2;  // bad usage, or the workspace or an input is unusable

// `args` are the arguments after the program name.
int runCli(const std::vector<std::string>& args, CliStreams io);

}  // namespace zev
