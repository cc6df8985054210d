#pragma once

// Every text the exporter's errors and warnings show, in one place: tests and scripts match them
// exactly. The resource's own errors are in resources/ErrorTexts.h.

#include "resources/ErrorTexts.h"

#include <cstdint>
#include <string>

namespace exporting {

inline constexpr const char* kFileExists = "File exists: use --force to overwrite";
inline constexpr const char* kNoCellsToAnimate = "There are no cells to animate";
inline constexpr const char* kNoPixelsForSheet = "There are no pixels to put on a sheet";
inline constexpr const char* kCellHasNoPixels = "The cell has no pixels";
inline constexpr const char* kNoKindByName =
    "Cannot tell a view from a picture by this name: use --view or --picture";
inline constexpr const char* kTooLargeForGif = "Too large for a GIF";
// An output whose folder is not there: the exporter and the window make no folder that is named
// to them, only --all's DIR_OUT itself and the folders inside it.
inline constexpr const char* kNoOutputFolder = "The folder to write it in does not exist";
// Added to an error or warning of a resource that reads cleanly with the standalone prefix
// skipped.
inline constexpr const char* kStandaloneHint =
    "this file seems to carry the standalone prefix: use --standalone";
inline constexpr const char* kPaletteBlockCut =
    "warning: the palette block ends early, no colours read";

// What is too large to write, for TooLargeText and the like: "<what> too large to write".
inline constexpr const char* kScaledImage = "Scaled image";
inline constexpr const char* kAnimation = "Animation";
inline constexpr const char* kSheet = "Sheet";
inline constexpr const char* kCell = "Cell";

// "Cannot tell the image format by this name: use .png, .gif": extensions lists those allowed.
inline std::string NoFormatByNameText(const std::string& extensions) {
    return "Cannot tell the image format by this name: use " + extensions;
}

// The window's export dialog refusing a name of another format: "This dialog writes BMP or PNG
// files: use .bmp or .png"; formats names them, extensions lists them.
inline std::string DialogWritesText(const std::string& formats, const std::string& extensions) {
    return "This dialog writes " + formats + " files: use " + extensions;
}

// The window's refusal of an export too large at the zoom shown, before its dialog opens, where
// size is "W × H" or "N pixels in all": "Animation too large to export at zoom 8 (3000 pixels in
// all): more than the limit of 2000 pixels; lower the zoom to 6 or less". fitting: the largest
// zoom at which it fits, 0 where none does (", also at zoom 1" then).
inline std::string TooLargeAtZoomText(const std::string& what, int zoom, const std::string& size,
                                      std::uint64_t maxPixels, int fitting) {
    const std::string text = what + " too large to export at zoom " + std::to_string(zoom) + " (" +
                             size + "): more than the limit of " + std::to_string(maxPixels) +
                             " pixels";
    if (fitting == 0) return zoom > 1 ? text + ", also at zoom 1" : text;
    return text + "; lower the zoom to " + std::to_string(fitting) + " or less";
}

// "Unknown palette format: use .pal, .gpl": extensions lists those allowed.
inline std::string UnknownPaletteFormatText(const std::string& extensions) {
    return "Unknown palette format: use " + extensions;
}

inline std::string ThumbnailSizeText(int size) {
    return "Thumbnail size out of range: " + std::to_string(size);
}

// ": more than the limit of N pixels (--max-pixels)", the end of a text of an image refused.
inline std::string LimitText(std::uint64_t maxPixels) {
    return ": more than the limit of " + std::to_string(maxPixels) + " pixels (--max-pixels)";
}

// "<what> too large to write (W × H): more than the limit of N pixels (--max-pixels)".
inline std::string TooLargeSizeText(const std::string& what, std::uint64_t width,
                                    std::uint64_t height, std::uint64_t maxPixels) {
    return res::SizeText(what + " too large to write", width, height) + LimitText(maxPixels);
}

// "<what> too large to write (N pixels in all): more than the limit of M pixels (--max-pixels)".
inline std::string TooLargeInAllText(const std::string& what, std::uint64_t pixels,
                                     std::uint64_t maxPixels) {
    return what + " too large to write (" + std::to_string(pixels) + " pixels in all)" +
           LimitText(maxPixels);
}

inline std::string CellsTooLargeToHoldText(std::uint64_t pixels) {
    return "Cells too large to hold together (" + std::to_string(pixels) + " pixels)";
}

inline std::string CellsTooLargeToExportText(std::uint64_t cost, std::uint64_t limit) {
    return "Cells too large to export together (" + std::to_string(cost) +
           " pixels, more than the limit of " + std::to_string(limit) + ")";
}

// "warning: loop L, cell C: the data ends early, M of N pixels missing (index 0)"; a picture's
// cell is named without its loop (loop < 0).
inline std::string CutCellText(int loop, int cell, std::uint64_t missing, std::uint64_t pixels) {
    const std::string where = (loop >= 0 ? "loop " + std::to_string(loop) + ", " : std::string()) +
                              "cell " + std::to_string(cell);
    return "warning: " + where + ": the data ends early, " + std::to_string(missing) + " of " +
           std::to_string(pixels) + " pixels missing (index 0)";
}

inline std::string CutPaletteText(int missing, int colours) {
    return "warning: the palette ends early, " + std::to_string(missing) + " of " +
           std::to_string(colours) + " colours missing (left as they were)";
}

// The end of the summary of --all when folders held entries named as resources that were not
// taken: hidden files, and what is not an ordinary file.
inline std::string SkippedText(std::size_t entries) {
    return ", " + std::to_string(entries) + " skipped (hidden, or not an ordinary file)";
}

// The warning of --all for a resource that gives no image: no cell has pixels. With hint, what
// may be the cause.
inline std::string NoImageText(const std::string& hint) {
    return "warning: no image to export (no cell has pixels)" + (hint.empty() ? "" : "; " + hint);
}

// The end of the summary of --all when resources gave no image.
inline std::string NoImageSummaryText(std::size_t files) {
    return ", " + std::to_string(files) + " with no image";
}

// The warning of --info for loop and cell records that cannot be read, listed as {"error": ...}.
inline std::string UnreadableRecordsText(int records) {
    return "warning: " + std::to_string(records) + " loop or cell records cannot be read (error)";
}

// The warning of --info for cells whose data ends early.
inline std::string CutCellsText(int cells) {
    return "warning: the data of " + std::to_string(cells) + " cells ends early (missingPixels)";
}

} // namespace exporting
