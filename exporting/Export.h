#pragma once

#include "exporting/Cells.h"
#include "exporting/FileError.h"
#include "exporting/Formats.h"
#include "exporting/Gif.h"
#include "exporting/Texts.h"
#include "resources/ResourceState.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace exporting {

// The largest enlargement of an image written (--scale).
inline constexpr int kMaxScale = 16;

struct TExportOptions {
    std::optional<res::LoadedKind> Kind; // none: from the resource's file name
    bool Standalone = false;
    std::vector<std::string> Palettes;
    int Loop = 0;
    int Cell = 0;
    std::string Output; // .bmp, .png or .gif
    bool Info = false;
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
    std::uint64_t MaxFileBytes = res::kDefaultMaxFileBytes; // larger resource files are refused
    std::string Resource;   // may stay empty when only the palette is written
    std::string Sheet;      // a PNG of every cell, with the JSON beside it
    std::string PaletteOut; // the colours in force, in the format the extension names
    bool Transparent = false;
    int Scale = 1; // 1 to kMaxScale
    int DelayMs = kDefaultDelayMs;
    bool Force = false;  // overwrite existing files
    int Thumbnail = 0;   // above 0: Output is a PNG thumbnail of the first cell, this size at most
    bool Strict = false; // a source whose data ends early fails the run (else: a warning)
    // Told after each cell an export decodes, with the cells it decodes in all (the window's
    // progress box); runs on the export's thread.
    std::function<void(std::size_t done, std::size_t all)> OnCellDecoded;
};

// A source that was used although its data ended early: the file, and what was missing.
struct TWarning {
    std::string File;
    std::string Text;
};
using TWarnings = std::vector<TWarning>;

// "warning: loop L, cell C: the data ends early, N of M pixels missing (index 0)"; a picture's
// cells have no loop.
std::string CutCellText(res::LoadedKind kind, const res::TDecodedCell& frame);
// "warning: the palette ends early, N of K colours missing (left as they were)", or for a block
// cut short "warning: the palette block ends early, no colours read".
std::string CutPaletteText(const res::TPaletteShortfall& shortfall);
// The warnings about the frames among frames whose data ended early.
void AddCutCells(TWarnings& warnings, const std::string& file, res::LoadedKind kind,
                 const std::vector<res::TDecodedCell>& frames);

// The format of -o's image: a cell (.bmp, .png) or an animation (.gif); null for any other name.
const TOutputFormat* ImageFormatOf(const std::string& name);

// The JSON file written beside a sheet: its name with the extension .json.
std::string SheetJsonName(const std::string& sheet);

// Every file a run of options would write: the image, the sheet and its JSON, the palette.
std::vector<std::string> OutputNames(const TExportOptions& options);

// The first output of options whose name leads to the same file as an earlier one, or "" when
// all are different. Names are compared as paths (after "." and "..", links of folders that
// exist followed), not as text.
std::string CollidingOutput(const TExportOptions& options);

// The kind of the resource: the option's, or else the one its file name says.
res::LoadedKind ResourceKindOf(const TExportOptions& options);

// Applies the palette files in the order given, as "Load Palette" applies them. Returns a warning
// for each that ended early.
TWarnings LoadPalettes(const TExportOptions& options, res::TResourceState& state);

// Loads the resource and applies its own palette block, as the viewer does. Returns a warning
// when that block ended early.
TWarnings LoadResource(const TExportOptions& options, res::TResourceState& state);

// Palettes, then the resource (if one is named) with its own palette block, as the viewer
// would hold them.
TWarnings LoadForExport(const TExportOptions& options, res::TResourceState& state);

// The label values of the whole resource as one JSON object, with the pixels each cell's data
// lacks ("missingPixels"). A loop or cell record that cannot be read is listed as {"error": TEXT};
// strict, it fails the whole resource instead. Counts the cells that lack pixels in cutCells and
// the records listed as errors in unreadableRecords.
std::string ResourceInfoJson(const res::TResourceState& state, bool strict = false,
                             int* cutCells = nullptr, int* unreadableRecords = nullptr);

// What may be wrong with the resource of options when file, an error's or a warning's, is that
// resource read without --standalone and it reads cleanly with the prefix skipped: separator and
// kStandaloneHint; else "".
std::string StandaloneHintOf(const TExportOptions& options, const std::string& file,
                             const std::string& separator);

// The chosen cell, decoded; errors when the resource has nothing to select.
res::TCellImage DecodeChosenCell(const TExportOptions& options, res::TResourceState& state);

// The chosen cell with its record values; the indexes clamped as the selection routines clamp.
res::TDecodedCell DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state);

// The frames of an animation: the chosen loop's cells for a view, every cell for a picture.
std::vector<res::TDecodedCell> DecodeAnimationFrames(const TExportOptions& options,
                                                     res::TResourceState& state);

// The rows of a sheet: one per loop of a view, one holding every cell of a picture.
std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(res::TResourceState& state);
// The same, refused first when the sheet at options' scale would be larger than options' limit.
std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(const TExportOptions& options,
                                                            res::TResourceState& state);

TGifSettings GifSettingsOf(const TExportOptions& options);

// The size of the image that an export for use (kUseCell, kUseAnimation or kUseSheet) writes at
// options' scale, told from the records alone, before any cell is decoded: a cell's or a sheet's
// width and height, or an animation's frames' pixels in all. The writers refuse with it what
// does not fit the limit, and the window asks it before its dialog opens.
struct TWrittenSize {
    const char* What = kScaledImage; // what a refusal names
    std::uint64_t Width = 0, Height = 0;
    std::uint64_t Pixels = 0;
    bool InAll = false; // an animation's frames together: no one width and height
    bool Fits(std::uint64_t maxPixels) const { return Pixels <= maxPixels; }
};
TWrittenSize WrittenSize(TOutputUses use, const TExportOptions& options,
                         res::TResourceState& state);
// Refuses a size that does not fit maxPixels, in the exporter's words (--max-pixels named).
void RequireFits(const TWrittenSize& size, std::uint64_t maxPixels);

// The writers that the command line and the window share. Each writes the held resource's
// colours and cells as options say, to the names options give, atomically; an existing file is
// replaced only with options.Force. Errors name the file they concern (EFileError).
// The chosen cell (options.Loop, options.Cell) to options.Output as .bmp or .png, or the chosen
// loop (a picture's cells) as .gif. Returns a warning for each cell whose data ended early.
TWarnings WriteChosenImage(const TExportOptions& options, res::TResourceState& state);
// Every cell on one PNG at options.Sheet, with its JSON beside it; warnings as above.
TWarnings WriteSheet(const TExportOptions& options, res::TResourceState& state);
// The 256 colours in force to options.PaletteOut.
void WritePaletteOut(const TExportOptions& options, const res::TResourceState& state);

// Runs one export; returns the exit status. Errors go to err as one line each.
int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err);

} // namespace exporting
