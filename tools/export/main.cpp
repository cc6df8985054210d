/*
 * Command line of pixmoor-export: main declares the flags with CLI11, which fill one
 * TFolderOptions whose Common part serves single exports too. After parsing, CheckCombination
 * rejects flags that do not go together, and limits that depend on other flags are settled.
 * Control then goes to RunFolderExport when --all was given, otherwise to RunExport, and
 * CheckStandardOutput has the last word on the exit status. Usage errors end with 2 before an
 * export starts.
 */
#include "Version.h"
#include "exporting/Export.h"
#include "exporting/Folder.h"
#include "exporting/PaletteOut.h"
#include "exporting/Parallel.h"
#include "exporting/Run.h"
#include "exporting/Thumbnail.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"
#include "tools/common/WholeNumber.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace {

using cli_numbers::AddWholeNumber;

using exporting::DescribedList;
using exporting::ExtensionList;
using exporting::FormatFor;
using exporting::kUseAnimation;
using exporting::kUseCell;
using exporting::kUsePalette;
using exporting::kUseSheet;

constexpr const char* kFooter = R"(Examples:
  pixmoor-export --palette base.pal --loop 1 --cell 2 -o walk.png hero.v56
  pixmoor-export --loop 1 --scale 4 --transparent --delay 80 -o walk.gif hero.v56
  pixmoor-export --sheet hero-sheet.png hero.v56         (also writes hero-sheet.json)
  pixmoor-export --palette-out colours.gpl title.p56
  pixmoor-export --all out/ --gif -j 2 resources/ extra/title.p56
  pixmoor-export --info title.p56
  pixmoor-export --thumbnail 256 -o hero-thumb.png hero.v56

Nothing is overwritten without --force. Errors: "pixmoor-export: FILE: TEXT", exit 1;
bad usage exits with 2.
)";

// dump() throws type_error on a string that is not valid UTF-8, so serialising the text serves as
// the test and the result is thrown away.
bool IsUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

// The checks that depend on several flags at once; CLI11 has done the rest.
void CheckCombination(const exporting::TExportOptions& o, const exporting::TFolderOptions& folder,
                      const std::vector<std::string>& inputs) {
    // --all excludes -o, --sheet and --palette-out in the parser, so with it there are no output
    // names to check and an input is the one thing still required.
    if (!folder.OutDir.empty()) {
        if (inputs.empty()) throw CLI::RequiredError("INPUT (a file or folder for --all)");
        return;
    }
    if (inputs.size() > 1) throw CLI::ValidationError("RESOURCE", "only one without --all");
    if (!o.Info && o.Output.empty() && o.Sheet.empty() && o.PaletteOut.empty())
        throw CLI::RequiredError("-o OUT, --sheet, --palette-out, --info or --all");
    // --palette-out is left out of this test: on its own it is accepted without a resource.
    if (inputs.empty() && (o.Info || !o.Output.empty() || !o.Sheet.empty()))
        throw CLI::RequiredError("RESOURCE");
    if (o.Thumbnail > 0) {
        if (o.Output.empty()) throw CLI::RequiredError("-o OUT (the thumbnail)");
        return; // a PNG whatever its name: file managers choose thumbnail names of their own
    }
    // The two use bits let -o name either a single-cell format or an animation. A null format is
    // an error when -o was given; otherwise it just skips the check on enlarging.
    const exporting::TOutputFormat* format = FormatFor(o.Output, kUseCell | kUseAnimation);
    if (!o.Output.empty() && !format)
        throw CLI::ValidationError("-o", "use a name ending in " +
                                             ExtensionList(kUseCell | kUseAnimation));
    // --scale 4 with -o walk.bmp is refused here; --scale 1 passes, since it enlarges nothing.
    if (format && !format->Enlarges && (o.Scale != 1 || o.Transparent))
        throw CLI::ValidationError("-o", "--scale and --transparent apply to PNG and GIF, not BMP");
    if (!o.Sheet.empty() && !FormatFor(o.Sheet, kUseSheet))
        throw CLI::ValidationError("--sheet", "use a name ending in " + ExtensionList(kUseSheet));
    if (!o.PaletteOut.empty() && !FormatFor(o.PaletteOut, kUsePalette))
        throw CLI::ValidationError("--palette-out",
                                   "use a name ending in " + ExtensionList(kUsePalette));
    // The JSON beside a sheet holds the sheet's file name, and JSON text is UTF-8.
    if (!o.Sheet.empty() && !IsUtf8(rtl::ExtractFileName(o.Sheet)))
        throw CLI::ValidationError("--sheet", "the file name is not valid UTF-8, which the JSON "
                                              "beside the sheet cannot hold");
    // The collision test comes last, when the names have passed their format checks; an empty
    // string means that no name repeats.
    if (const std::string same = exporting::CollidingOutput(o); !same.empty())
        throw CLI::ValidationError("outputs", same + " would be written twice in one run");
}

// Output that could not be written (a full disk, a closed pipe) fails the run.
int CheckStandardOutput(int status) {
    // std::cout is flushed first, then C's stdout beneath it, so that text still in either buffer
    // is written out before the error flags are read. Success leaves status as it is; a failure
    // gives 1 even when the export returned 0.
    std::cout.flush();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return status;
    std::cerr << "pixmoor-export: standard output: "
              << rtl::IoErrorText(rtl::IoErrorCodeFromErrno(errno)) << '\n';
    return 1;
}

// Each PNG's compressor takes and frees a few hundred KiB. Handed back to the system after every
// image, that memory costs a page fault per page on the next one; a batch run keeps it instead.
// Each allocator arena reserves 64 MiB of address space: no more arenas than the machine runs
// threads at once, so that a run on many threads does not reserve more than one on few.
void KeepFreedMemory() {
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    ::mallopt(M_ARENA_MAX, static_cast<int>(exporting::MachineThreads()));
}

} // namespace

int main(int argc, char** argv) {
    exporting::TFolderOptions folder;
    // An alias, not a copy: flags bound to options land in folder.Common, so both kinds of run see
    // them.
    exporting::TExportOptions& options = folder.Common;
    std::vector<std::string> inputs;
    CLI::App app{"Exports cells of views (.v56) and pictures (.p56) as BMP, indexed PNG, animated "
                 "GIF or sprite sheets, their palettes, or their properties as JSON.",
                 "pixmoor-export"};
    app.set_version_flag("--version", PIXMOOR_VERSION);
    // Usage errors may quote what was typed, file names included: shown escaped like every name.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return rtl::Printable(e.what()) + "\nRun with --help for more information.\n";
    });
    app.footer(kFooter);

    // CLI11 fills two plain bools, turned into options.Kind after parsing. excludes() keeps both
    // from being set; with neither, Kind keeps its default.
    bool view = false, picture = false;
    auto* viewFlag = app.add_flag("--view", view, "Read the resource as a view");
    app.add_flag("--picture", picture, "Read the resource as a picture")->excludes(viewFlag);
    app.add_flag("--standalone", options.Standalone,
                 "Skip the standalone prefix, as \"As Standalone File\" does");
    // A vector option would otherwise take the words that follow it as well. With extra arguments
    // off, --palette base.pal hero.v56 takes base.pal and leaves hero.v56 as the RESOURCE; a
    // second palette needs a second --palette. ExistingFile makes a missing palette a usage error,
    // exit 2.
    app.add_option("--palette", options.Palettes,
                   "Apply a palette file first (repeatable, applied in order)")
        ->check(CLI::ExistingFile)
        ->allow_extra_args(false);
    // Loop and Cell are ints, so their upper bound is the largest int: with a 32-bit int,
    // 2147483647 is accepted and 2147483648 is refused.
    constexpr auto kIntMax = std::uint64_t{std::numeric_limits<int>::max()};
    constexpr auto kSizeMax = std::numeric_limits<std::uint64_t>::max();
    auto* loop = AddWholeNumber(app, "--loop", options.Loop, 0, kIntMax,
                                "Loop of a view (past the end: the last)");
    auto* cell = AddWholeNumber(app, "--cell", options.Cell, 0, kIntMax,
                                "Cell of the loop or picture (past the end: the last)");
    // The returned option is kept because its count() later tells a limit that was typed from one
    // left alone.
    auto* maxPixels =
        AddWholeNumber(app, "--max-pixels", options.MaxPixels, 1, kSizeMax,
                       "Refuse cells and images with more pixels than this (default " +
                           std::to_string(res::kDefaultMaxCellPixels) + "; with --thumbnail " +
                           std::to_string(exporting::kThumbnailMaxPixels) + ")");
    auto* maxFileSize =
        AddWholeNumber(app, "--max-file-size", options.MaxFileBytes, 1, kSizeMax,
                       "Refuse view and picture files of more bytes than this (default " +
                           std::to_string(res::kDefaultMaxFileBytes) + "; with --thumbnail " +
                           std::to_string(exporting::kThumbnailMaxFileBytes) + ")");
    auto* output =
        app.add_option("-o,--output", options.Output,
                       "Write the cell as " + ExtensionList(kUseCell) +
                           ", or the loop (a picture's cells) as " + DescribedList(kUseAnimation));
    auto* sheet = app.add_option("--sheet", options.Sheet,
                                 "Write every cell on one " + ExtensionList(kUseSheet) +
                                     " image, with a .json of the rectangles beside it");
    auto* paletteOut =
        app.add_option("--palette-out", options.PaletteOut,
                       "Write the 256 colours in force as " + DescribedList(kUsePalette));
    auto* scale = AddWholeNumber(app, "--scale", options.Scale, 1, exporting::kMaxScale,
                                 "Enlarge PNG and GIF images N times (1 to " +
                                     std::to_string(exporting::kMaxScale) + ")");
    app.add_flag("--transparent", options.Transparent,
                 "Make each cell's transparent colour transparent in PNG and GIF");
    auto* delay = AddWholeNumber(app, "--delay", options.DelayMs, 0, exporting::kMaxDelayMs,
                                 "Time of each GIF frame in milliseconds (default " +
                                     std::to_string(exporting::kDefaultDelayMs) + ")");
    app.add_flag("--force", options.Force, "Overwrite files that exist");
    app.add_flag("--strict", options.Strict,
                 "Fail (exit 1) when a cell's or palette's data ends early; the image is still "
                 "written");
    auto* info = app.add_flag("--info", options.Info, "Print the resource's properties as JSON")
                     ->excludes(output, sheet, paletteOut);
    // The options excluded here concern one resource or one cell, while --all covers whole inputs,
    // so mixing them is a usage error.
    auto* all = app.add_option("--all", folder.OutDir,
                               "Write every cell of every INPUT as PNG into DIR_OUT/<name>/")
                    ->type_name("DIR_OUT")
                    ->excludes(output, sheet, paletteOut, info, loop, cell);
    // needs(all) makes --gif without --all a usage error instead of a flag without effect; the
    // three folder settings below do the same.
    app.add_flag("--gif", folder.Gif, "With --all: also an animated GIF of each loop")->needs(all);
    AddWholeNumber(app, "-j,--jobs", folder.Jobs, 1, exporting::kMaxJobs,
                   "With --all: threads to use (default: one per core; at most " +
                       std::to_string(exporting::kMaxJobs) + ")")
        ->needs(all);
    AddWholeNumber(app, "--max-resource-pixels", folder.MaxResourcePixels, 1, kSizeMax,
                   "With --all: refuse a resource whose cells have more pixels in all, scaled "
                   "(default " +
                       std::to_string(exporting::kDefaultMaxResourcePixels) + ")")
        ->needs(all);
    AddWholeNumber(app, "--cell-memory", folder.CellMemory, 1, kSizeMax,
                   "With --all: bytes the threads may hold at once for the files they read and "
                   "their cells; a thread waits for more (default " +
                       std::to_string(exporting::kDefaultCellMemory) + ")")
        ->needs(all);
    // -o is not excluded, since the thumbnail goes there. --scale and --delay are: SIZE bounds the
    // dimensions, and a single PNG has no frame time.
    AddWholeNumber(app, "--thumbnail", options.Thumbnail, 1,
                   std::uint64_t{exporting::kMaxThumbnailSize},
                   "Write the first cell (of the first loop) to -o as a PNG of at most SIZE x "
                   "SIZE pixels, transparent colour keyed, whatever the name",
                   "SIZE")
        ->excludes(loop, cell, sheet, paletteOut, info, all, scale, delay);
    // Bound as a list for the sake of --all; CheckCombination limits a single export to one entry.
    app.add_option("RESOURCE", inputs,
                   "The view or picture file; with --all, any number of files and folders");

    try {
        app.parse(argc, argv);
        // Inside the try because it throws CLI11 errors, which then print and exit like those of
        // the parser.
        CheckCombination(options, folder, inputs);
    } catch (const CLI::Success& e) {
        // CLI::Success derives from CLI::ParseError, so it must be caught first: --help and
        // --version would otherwise return 2.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit() prints the message; its own return value, which differs by error, is dropped in
        // favour of 2.
        app.exit(e);
        return 2;
    }
    // A thumbnail runs under tighter limits unless they are given.
    if (options.Thumbnail > 0 && maxPixels->count() == 0)
        options.MaxPixels = exporting::kThumbnailMaxPixels;
    // Tests count() rather than comparing with the default, so a typed --max-file-size equal to
    // the normal default still holds for a thumbnail.
    if (options.Thumbnail > 0 && maxFileSize->count() == 0)
        options.MaxFileBytes = exporting::kThumbnailMaxFileBytes;
    if (view) options.Kind = res::lkView;
    if (picture) options.Kind = res::lkPicture;
    if (!folder.OutDir.empty()) {
        folder.Inputs = std::move(inputs);
        // Progress is for a terminal; with standard error sent to a file or pipe it is off.
        folder.Progress = ::isatty(STDERR_FILENO) == 1;
        // Called before the run so that the settings are in place when its threads start
        // allocating.
        KeepFreedMemory();
        return CheckStandardOutput(exporting::RunFolderExport(folder, std::cout, std::cerr));
    }
    // At most one input is left here; with --palette-out alone there may be none, and Resource
    // stays as it was.
    if (!inputs.empty()) options.Resource = inputs.front();
    return CheckStandardOutput(exporting::RunExport(options, std::cout, std::cerr));
}
