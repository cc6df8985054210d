/*
 * Binds CLI11 options to the fields of a TCommandLine, so that parsing fills them directly, and
 * turns whatever the parser throws into an exit status.
 */
#include "viewer/CommandLine.h"

#include "Version.h"

#include <CLI/CLI.hpp>
#include <ostream>

namespace viewer {

namespace {

constexpr const char* kFooter =
    R"(Files open in the order given, each as its button would open it: .pal as
"Load Palette", .v56 as "Load View", .p56 as "Load Picture" (any case). The last
view or picture starts "Next >>>" and the open dialog in its folder. A file that
fails shows its error and the others still open.
)";

} // namespace

TCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err) {
    TCommandLine line;
    CLI::App app{"Views the cells of views (.v56) and pictures (.p56) in the colours of palettes "
                 "(.pal).",
                 "pixmoor"};
    app.set_version_flag("--version", std::string("pixmoor ") + PIXMOOR_VERSION);
    app.footer(kFooter);
    app.failure_message(CLI::FailureMessage::help); // bad usage shows the whole usage
    app.add_flag("--standalone", line.Standalone,
                 "Check \"As Standalone File\" before opening the files");
    app.add_option("FILE", line.Files, "Palette, view or picture files to open, in order");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version as well as for bad usage, so all three come here
        // and Run stays only after a clean parse.
        line.Action = TCommandLine::TAction::Exit;
        const int status = app.exit(e, out, err);
        // exit() prints the text and gives 0 for help and version; the library's different error
        // codes all become 2, as for an unknown --foo.
        line.ExitStatus = status == 0 ? 0 : 2;
    }
    return line;
}

} // namespace viewer
