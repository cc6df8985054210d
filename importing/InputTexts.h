#pragma once

// Every text the readers of edited images and pixmoor-import show, in one place: tests and
// scripts match them exactly.

#include "resources/ErrorTexts.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace imp {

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
    return (loop >= 0 ? "loop " + std::to_string(loop) + ", " : std::string()) + "cell " +
           std::to_string(cell);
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
// entry 17 (#103050); use --nearest to take the nearest entries".
inline std::string NotInPaletteText(const std::string& cell, std::uint64_t pixels, int x, int y,
                                    const std::string& colour, int nearest,
                                    const std::string& nearestColour) {
    return cell + ": " + std::to_string(pixels) + " pixels of colours not in the palette, the " +
           "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + colour +
           ", nearest entry " + std::to_string(nearest) + " (" + nearestColour +
           "); use --nearest to take the nearest entries";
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
