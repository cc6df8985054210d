#pragma once

// The JSON that pixmoor-export --sheet writes beside its PNG, read by its own keys.

#include "importing/Images.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imp {

// JSON nested deeper than this is refused while it is parsed, before anything deeper is built.
inline constexpr int kMaxJsonDepth = 64;

// A sheet's JSON larger than this is refused unread: the parsed document takes many times the
// text's bytes, and the largest resource's sheet (65,535 cells) takes about 12 MiB.
inline constexpr std::uint64_t kMaxSheetJsonBytes = 32ull << 20;

// One cell of a sheet, in the sheet's pixels (shifts too: the cell's own times the scale).
struct TSheetEntry {
    int Loop = 0, Cell = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    int XShift = 0, YShift = 0;
    std::uint8_t Transparent = 0;
};

struct TSheetJson {
    std::string Image; // the PNG's file name, beside the JSON
    std::string Kind;  // "view" or "picture"
    int Width = 0, Height = 0;
    int Scale = 1;
    std::vector<TSheetEntry> Cells; // each rectangle inside the sheet, a whole number of scales
};

// Reads and checks a sheet's JSON; errors name the key at fault.
TSheetJson ReadSheetJson(std::span<const std::uint8_t> text);

// The cells of json cut from image, the sheet's PNG, and shrunk by the scale (each block one
// value). Refused when image is not of the size json gives, and when the cells' rectangles, which
// may overlap, have more than maxPixels pixels in all: the work stays within the limit.
std::vector<TInputImage> CutSheetCells(const TInputImage& image, const TSheetJson& json,
                                       std::uint64_t maxPixels);

} // namespace imp
