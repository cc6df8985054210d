#pragma once

// The JSON that pixmoor-export --sheet writes beside its PNG, read by its own keys.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imp {

// JSON nested deeper than this is refused while it is parsed, before anything deeper is built.
inline constexpr int kMaxJsonDepth = 64;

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

} // namespace imp
