#pragma once

// Every text of the importer's errors and warnings, in one place: the writer of resource files,
// the readers of edited images and pixmoor-import. Tests and scripts match them exactly. The
// resource's own errors are in resources/ErrorTexts.h.

#include "resources/ErrorTexts.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace imp {

// An error of an import: an edit that cannot be applied to the resource, or a file that would
// grow past what its offsets can hold. The text is what the user sees.
class EImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoPaletteBlock = "The resource has no palette block to replace";
inline constexpr const char* kPaletteBlockOutside =
    "The palette block lies partly outside the file data";
inline constexpr const char* kTooManyLoops = "A view holds at most 255 loops";
inline constexpr const char* kTooManyViewCells = "A loop holds at most 255 cells";
inline constexpr const char* kTooManyPictureCells = "A picture holds at most 65535 cells";
inline constexpr const char* kLoopsOfPicture = "A picture has no loops but loop 0";
inline constexpr const char* kOffsetTooLarge = "The file would grow past what its offsets can hold";
inline constexpr const char* kNoRecordToCopy =
    "The resource has no cell record to copy for a new cell";

// How a cell is named in messages: "loop 1, cell 2" in a view, "cell 2" in a picture.
inline std::string CellName(bool view, int loop, int cell) {
    const std::string name = "cell " + std::to_string(cell);
    return view ? "loop " + std::to_string(loop) + ", " + name : name;
}

// "There is no loop 1, cell 9 in the resource".
inline std::string NoSuchCellText(const std::string& cell) {
    return "There is no " + cell + " in the resource";
}

// "There is no loop 7 in the view".
inline std::string NoSuchLoopText(int loop) {
    return "There is no loop " + std::to_string(loop) + " in the view";
}

// "loop 1, cell 2: 3 pixels given for a cell of 2 x 2".
inline std::string PixelCountText(const std::string& cell, std::size_t pixels, int width,
                                  int height) {
    return cell + ": " + std::to_string(pixels) + " pixels given for a cell of " +
           std::to_string(width) + " x " + std::to_string(height);
}

// "loop 1, cell 9 is added but no image gives it".
inline std::string NewCellWithoutImageText(const std::string& cell) {
    return cell + " is added but no image gives it";
}

// Two inputs giving one cell (or records shared by several cells) different contents:
// "loop 0, cell 1 (shared with loop 2, cell 1) is given two different images: a.png and b.png".
inline std::string ConflictingEditsText(const std::string& cell, const std::string& shared,
                                        const std::string& first, const std::string& second) {
    const std::string sharing = shared.empty() ? "" : " (shared with " + shared + ")";
    return cell + sharing + " is given two different images: " + first + " and " + second;
}

// "Loops 0 and 4 share their cells but are given different numbers of cells".
inline std::string SharedCountsText(const std::vector<int>& loops) {
    std::string names;
    for (std::size_t i = 0; i < loops.size(); ++i)
        names += (i == 0 ? "" : i + 1 == loops.size() ? " and " : ", ") + std::to_string(loops[i]);
    return "Loops " + names + " share their cells but are given different numbers of cells";
}

// "warning: loop 1, cell 2 is stored in a compression that is not read (0x05): written raw".
inline std::string WrittenRawText(const std::string& cell, unsigned compression) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string hex = {'0', 'x', kHex[(compression >> 4) & 15], kHex[compression & 15]};
    return "warning: " + cell + " is stored in a compression that is not read (" + hex +
           "): written raw";
}

// "warning: loop 1: cells 4 to 5 added" (or "cell 4 added").
inline std::string CellsAddedText(const std::string& where, int first, int last) {
    const std::string cells =
        first == last ? "cell " + std::to_string(first)
                      : "cells " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + where + cells + " added";
}

// "warning: loop 1: cells 4 to 5 removed" (or "cell 4 removed").
inline std::string CellsRemovedText(const std::string& where, int first, int last) {
    const std::string cells =
        first == last ? "cell " + std::to_string(first)
                      : "cells " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + where + cells + " removed";
}

// "warning: loops 3 to 4 added" (or "loop 3 added").
inline std::string LoopsAddedText(int first, int last) {
    const std::string loops =
        first == last ? "loop " + std::to_string(first)
                      : "loops " + std::to_string(first) + " to " + std::to_string(last);
    return "warning: " + loops + " added";
}

// --- the readers of edited images and pixmoor-import ---

// An error of an input image, sheet or palette: what is wrong with it, shown with its file's name.
class EInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kGrabSize = "The grAb chunk is not 8 bytes long";
inline constexpr const char* kGifNoFrames = "The GIF has no frames";
inline constexpr const char* kNoNameMatch =
    "The name matches no cell (loop-L-cell-C.png, cell-C.png, NAME-loopL-cellC.png, loop-L.gif, "
    "NAME-loopL.gif): use --loop and --cell";
inline constexpr const char* kNotAnInput =
    "Not an image the importer reads: use a sheet's .json, a .png, a .gif or a folder";
inline constexpr const char* kSameAsOriginal =
    "The output is the original: use --force to overwrite it";
inline constexpr const char* kSheetImageName =
    "The sheet's \"image\" is not a file name beside the JSON";
inline constexpr const char* kNotAView = "Loop GIFs and loops belong to views";
inline constexpr const char* kNoCellsInFolder =
    "The folder holds no cell image named as --all names them";
inline constexpr const char* kPaletteBlockFormat =
    "Unknown palette format: use .pal, .gpl, .act, .jasc or .json";
inline constexpr const char* kPaletteFileBad = "The palette file cannot be read";
inline constexpr const char* kNewNeedsSheet = "--new builds from one sheet's JSON";

// "PNG cannot be read: <library's reason>".
inline std::string PngErrorText(const std::string& reason) {
    return "PNG cannot be read: " + reason;
}
inline std::string GifErrorText(const std::string& reason) {
    return "GIF cannot be read: " + reason;
}
inline std::string JsonErrorText(const std::string& reason) {
    return "JSON cannot be read: " + reason;
}

// "Image too large to read (W × H): more than the limit of N pixels (--max-pixels)".
inline std::string ImageTooLargeText(std::uint64_t width, std::uint64_t height,
                                     std::uint64_t maxPixels) {
    return res::SizeText("Image too large to read", width, height) + ": more than the limit of " +
           std::to_string(maxPixels) + " pixels (--max-pixels)";
}

inline std::string FramesTooLargeText(std::uint64_t pixels, std::uint64_t maxPixels) {
    return "Frames too large to read (" + std::to_string(pixels) +
           " pixels in all): more than the limit of " + std::to_string(maxPixels) +
           " pixels (--max-pixels)";
}

inline std::string SheetCellsTooLargeText(std::uint64_t pixels, std::uint64_t maxPixels) {
    return "The sheet's cells have " + std::to_string(pixels) +
           " pixels in all: more than the limit of " + std::to_string(maxPixels) +
           " pixels (--max-pixels)";
}

inline std::string JsonTooDeepText(int depth) {
    return "JSON nested deeper than " + std::to_string(depth) + " levels";
}

// A key of the sheet's JSON that is missing or holds what it cannot: "cells[3].width: missing or
// not a whole number from 0 to 65535".
inline std::string SheetKeyText(const std::string& key, const std::string& expected) {
    return key + ": missing or not " + expected;
}

// "cells[3]: the rectangle (x, y, w × h) lies outside the sheet (W × H)".
inline std::string OutsideSheetText(int index, std::int64_t x, std::int64_t y, std::int64_t w,
                                    std::int64_t h, std::int64_t sheetW, std::int64_t sheetH) {
    return "cells[" + std::to_string(index) + "]: the rectangle (" + std::to_string(x) + ", " +
           std::to_string(y) + ", " + std::to_string(w) + " \u00d7 " + std::to_string(h) +
           ") lies outside the sheet (" + std::to_string(sheetW) + " \u00d7 " +
           std::to_string(sheetH) + ")";
}

// "The image is W × H, the sheet's JSON says W × H".
inline std::string SheetSizeText(int width, int height, std::int64_t jsonW, std::int64_t jsonH) {
    return "The image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           ", the sheet's JSON says " + std::to_string(jsonW) + " \u00d7 " + std::to_string(jsonH);
}

// "loop 2, cell 1" or, for a picture (loop < 0), "cell 1".
inline std::string CellLabel(int loop, int cell) {
    return CellName(loop >= 0, loop, cell);
}

// "loop 2, cell 7: outside the resource (the loop has 3 cells)".
inline std::string CellOutsideText(const std::string& cell, int cells) {
    return cell + ": outside the resource (the loop has " + std::to_string(cells) + " cells)";
}
inline std::string LoopOutsideText(int loop, int loops) {
    return "loop " + std::to_string(loop) + ": outside the resource (the view has " +
           std::to_string(loops) + " loops)";
}
// "loop 1: the sheet lists cell 4 after cell 2; a loop's cells go from 0 without a gap".
inline std::string CellGapText(int loop, int cell, int expected) {
    return CellLabel(loop, cell) + ": listed where cell " + std::to_string(expected) +
           " was due; a loop's cells go from 0 without a gap";
}

// "loop 0, cell 1: the image is 70000 × 1, larger than a cell can be (65535 pixels a side)".
inline std::string ImageTooLargeForCellText(const std::string& cell, int width, int height) {
    return cell + ": the image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           ", larger than a cell can be (65535 pixels a side)";
}

// "loop 0, cell 1: the image is 12 × 9, the cell at scale 3 is 10 × 9 or a multiple of it".
inline std::string ImageSizeText(const std::string& cell, int width, int height, int cellW,
                                 int cellH) {
    return cell + ": the image is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           ", not the cell's " + std::to_string(cellW) + " \u00d7 " + std::to_string(cellH) +
           " or a whole multiple of it";
}

// "loop 0, cell 1: the 3 × 3 block at (6, 0) is not one colour (scale 3)".
inline std::string BlockText(const std::string& cell, int scale, int x, int y) {
    return cell + ": the " + std::to_string(scale) + " \u00d7 " + std::to_string(scale) +
           " block at (" + std::to_string(x) + ", " + std::to_string(y) +
           ") is not one colour (scale " + std::to_string(scale) + ")";
}

// "The grAb offset (7, 30) is not a whole number of pixels at scale 3".
inline std::string GrabScaleText(std::int32_t x, std::int32_t y, int scale) {
    return "The grAb offset (" + std::to_string(x) + ", " + std::to_string(y) +
           ") is not a whole number of pixels at scale " + std::to_string(scale);
}
inline std::string ShiftScaleText(const std::string& cell, int scale) {
    return cell + ": the shifts are not whole pixels at scale " + std::to_string(scale);
}
inline std::string ShiftRangeText(const std::string& cell) {
    return cell + ": the shifts do not fit 16 bits";
}

// "#RRGGBB".
inline std::string HexColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t c : {r, g, b}) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// "loop 0, cell 1: 5 pixels of colours not in the palette, the first at (3, 4): #123456, nearest
// entry 17 (#103050); use --nearest to take the nearest entries", naming the caller's own way
// (nearestOption) to ask for the nearest entries.
inline std::string NotInPaletteText(const std::string& cell, std::uint64_t pixels, int x, int y,
                                    const std::string& colour, int nearest,
                                    const std::string& nearestColour,
                                    const std::string& nearestOption) {
    return cell + ": " + std::to_string(pixels) + " pixels of colours not in the palette, the " +
           "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + colour +
           ", nearest entry " + std::to_string(nearest) + " (" + nearestColour + "); use " +
           nearestOption + " to take the nearest entries";
}

// "warning: loop 0, cell 1: 5 pixels took the nearest palette entry, the farthest 0.031 away
// (Oklab)".
inline std::string NearestText(const std::string& cell, std::uint64_t pixels,
                               const std::string& worst) {
    return "warning: " + cell + ": " + std::to_string(pixels) +
           " pixels took the nearest palette entry, the farthest " + worst + " away (Oklab)";
}

inline std::string ReorderedText(const std::string& cell) {
    return "warning: " + cell +
           ": the image's palette is reordered; its colours were mapped back to the palette's "
           "indices";
}

// "The GIF's canvas is 30 × 20, not the loop's 10 × 7 at a whole scale".
inline std::string GifCanvasText(int width, int height, int loopW, int loopH) {
    return "The GIF's canvas is " + std::to_string(width) + " \u00d7 " + std::to_string(height) +
           ", not the loop's " + std::to_string(loopW) + " \u00d7 " + std::to_string(loopH) +
           " at a whole scale";
}

inline std::string SameCellTwiceText(const std::string& cell, const std::string& other) {
    return cell + ": also given by " + other;
}

} // namespace imp
