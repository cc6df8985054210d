/*
 * Command line of pixmoor-import: CLI11 fills a TImportOptions, CheckCombination applies the rules
 * that span several flags, and RunImport does the work with standard error for its messages. A run
 * either changes the file given by --into or builds a new one with --new. Usage errors and --help
 * or --version end main before RunImport is called.
 */
#include "Version.h"
#include "importing/Run.h"
#include "rtl/Printable.h"
#include "tools/common/WholeNumber.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <iostream>
#include <limits>

namespace {

using cli_numbers::AddWholeNumber;

constexpr const char* kFooter =
    R"(INPUT is a sheet's .json (its PNG beside it), a cell PNG named as the exporter names
cells (loop-L-cell-C.png, cell-C.png, NAME-loopL-cellC.png) or any PNG with --loop and --cell,
a loop GIF (loop-L.gif, NAME-loopL.gif, cells.gif), or a folder as pixmoor-export --all writes it.

Examples:
  pixmoor-import --into hero.v56 -o hero-new.v56 hero-sheet.json
  pixmoor-import --into hero.v56 -o hero-new.v56 out/hero/loop-1-cell-2.png loop-0.gif
  pixmoor-import --into hero.v56 -o hero-new.v56 --loop 1 --cell 2 edited.png
  pixmoor-import --into title.p56 -o title-new.p56 --palette-block colours.gpl
  pixmoor-import --new -o made.v56 --palette-block colours.gpl made-sheet.json

Nothing is written on any error, nor over an existing file without --force. Errors:
"pixmoor-import: FILE: TEXT", exit 1; bad usage exits with 2.
)";

void CheckCombination(const imp::TImportOptions& o, bool loopGiven, bool cellGiven) {
    // With --into, a palette block is a change in itself, so --palette-block can stand without an
    // INPUT; --new needs its sheet whatever else is given.
    if (o.Inputs.empty() && (o.New || o.PaletteBlock.empty())) throw CLI::RequiredError("INPUT");
    if (o.New) {
        // The size is tested first, so front() is read from a list known to hold one entry. The
        // suffix match is exact: made.json passes, made.JSON does not.
        if (o.Inputs.size() != 1 || !o.Inputs.front().ends_with(".json"))
            throw CLI::ValidationError("--new", "takes one sheet's .json as its INPUT");
        return;
    }
    if (o.Into.empty()) throw CLI::RequiredError("--into ORIGINAL or --new");
    // One cell or loop number cannot be shared by several images, and with no INPUT there is
    // nothing for it to name; both cases are refused.
    if ((loopGiven || cellGiven) && o.Inputs.size() != 1)
        throw CLI::ValidationError("--loop, --cell", "name the cell or loop of one INPUT");
}

} // namespace

int main(int argc, char** argv) {
    imp::TImportOptions options;
    CLI::App app{"Puts edited cells back into views (.v56) and pictures (.p56): sheets, cell PNGs "
                 "and loop GIFs as pixmoor-export writes them, their colours taken back as the "
                 "palette's indices; or builds a new view or picture from a sheet.",
                 "pixmoor-import"};
    app.set_version_flag("--version", PIXMOOR_VERSION);
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return rtl::Printable(e.what()) + "\nRun with --help for more information.\n";
    });
    app.footer(kFooter);

    auto* into = app.add_option("--into", options.Into, "The view or picture whose cells change")
                     ->type_name("ORIGINAL");
    app.add_flag("--new", options.New, "Build a new view or picture (by -o's name) from a sheet")
        ->excludes(into);
    app.add_option("-o,--output", options.Output, "The file written")->required()->type_name("OUT");
    bool view = false, picture = false;
    auto* viewFlag =
        app.add_flag("--view", view, "Read the original (write the new file) as a view");
    app.add_flag("--picture", picture, "Read the original (write the new file) as a picture")
        ->excludes(viewFlag);
    app.add_flag("--standalone", options.Standalone,
                 "The original carries the standalone prefix (kept in the output)");
    // One file per --palette: without allow_extra_args(false) the option would also take the INPUT
    // names that follow it.
    app.add_option("--palette", options.Palettes,
                   "A palette file in force when the images were exported (repeatable, applied "
                   "in order)")
        ->check(CLI::ExistingFile)
        ->allow_extra_args(false);
    app.add_option("--palette-block", options.PaletteBlock,
                   "The colours of the palette block: .pal, .gpl, .act, .jasc or .json (with "
                   "--into: replaces the block's colours, in its layout)")
        ->type_name("FILE");
    constexpr auto kIntMax = std::uint64_t{std::numeric_limits<int>::max()};
    constexpr auto kSizeMax = std::numeric_limits<std::uint64_t>::max();
    // Parsed into plain ints first, because options.Loop and options.Cell are optionals that must
    // stay empty when the flag is absent; 0 is a real loop or cell and cannot mark that.
    int loop = 0, cell = 0;
    auto* loopOption = AddWholeNumber(app, "--loop", loop, 0, kIntMax,
                                      "The loop of a PNG or GIF whose name does not give it");
    auto* cellOption =
        AddWholeNumber(app, "--cell", cell, 0, kIntMax, "The cell of a PNG of any name");
    app.add_flag("--nearest", options.Nearest,
                 "Take the nearest palette entry for colours not in the palette (reported)");
    app.add_flag("--strict", options.Strict, "Fail (exit 1) on any warning; nothing is written");
    app.add_flag("--force", options.Force, "Overwrite files that exist, the original too");
    AddWholeNumber(app, "--max-pixels", options.MaxPixels, 1, kSizeMax,
                   "Refuse images with more pixels than this (default " +
                       std::to_string(res::kDefaultMaxCellPixels) + ")");
    AddWholeNumber(app, "--max-file-size", options.MaxFileBytes, 1, kSizeMax,
                   "Refuse input files of more bytes than this (default " +
                       std::to_string(res::kDefaultMaxFileBytes) + ")");
    app.add_option("INPUT", options.Inputs, "Sheets, cell PNGs, loop GIFs and folders");

    try {
        app.parse(argc, argv);
        // Copied before CheckCombination, which is told through has_value() whether the flags were
        // given: --loop 0 counts as given.
        if (loopOption->count() > 0) options.Loop = loop;
        if (cellOption->count() > 0) options.Cell = cell;
        CheckCombination(options, options.Loop.has_value(), options.Cell.has_value());
    } catch (const CLI::Success& e) {
        // Ahead of the ParseError handler because Success derives from it; asking for help must
        // not return 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Prints the error; CLI11's own code is replaced by 2, the one code for bad usage.
        app.exit(e);
        return 2;
    }
    // At most one of the two is true, since --picture excludes --view. With neither, Kind keeps
    // its default.
    if (view) options.Kind = res::lkView;
    if (picture) options.Kind = res::lkPicture;
    return imp::RunImport(options, std::cerr);
}
