#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace viewer {

// What the command line asks the program to do.
struct TCommandLine {
    enum class TAction { Run, Exit };
    TAction Action = TAction::Run;
    // With Exit: the status to end with (0 after --help or --version, 2 after bad usage).
    int ExitStatus = 0;
    bool Standalone = false;
    std::vector<std::string> Files;
};

// Reads pixmoor's arguments: [--standalone] [FILE...], --help, --version. Help and the version
// go to out, bad usage with the usage text to err. Needs no display and no Qt application, so
// that --help and --version work anywhere.
TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err);

} // namespace viewer
