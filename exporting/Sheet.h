#pragma once

#include "exporting/Cells.h"
#include "exporting/Gif.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace exporting {

struct TSheetSettings {
    std::string ImageName; // the sheet's file name, as the JSON names it
    std::string Kind;      // "view" or "picture"
    int Scale = 1;
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
    int DelayMs = kDefaultDelayMs; // each frame's duration, as sprite tools read it
};

// Where one cell lies on the sheet, in sheet pixels.
struct TSheetCell {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

struct TSheet {
    res::TCellImage Image;
    std::uint8_t Background = 0; // the index of the gaps and of unused room
    std::vector<TSheetCell> Places;
    std::string Json;
};

// A cell's size, as its record gives it or its decoded image has it.
struct TCellSize {
    int Width = 0, Height = 0;
};

// Where the cells lie on a sheet and its size, in sheet pixels.
struct TSheetLayout {
    std::vector<TSheetCell> Places; // in the order of the cells, row after row
    std::int64_t Width = 0;
    std::int64_t Height = 0;
};

// The one layout of a sheet, from the cells' sizes alone: one row per entry of rows, cells left
// to right, a 1-pixel gap between cells and between rows, each cell enlarged scale times. The
// writer lays out the decoded cells with it, and the size an export will write is told from the
// records with it before any cell is decoded.
TSheetLayout LayOutSheet(const std::vector<std::vector<TCellSize>>& rows, int scale);

// Lays out every cell on one sheet: one row per entry of rows (a view's loops, or a picture's
// one list of cells), cells left to right, a 1-pixel gap between cells and between rows. The room
// no cell covers gets the first cell's transparent colour. The JSON names each cell's rectangle,
// loop, index, shifts (signed, in sheet pixels) and transparent colour; it also carries the
// shape that sprite editors and game engines load: "frames" (each cell's name, rectangle,
// duration and size) and "meta" (the image's name, size and scale).
TSheet BuildSheet(const std::vector<std::vector<res::TDecodedCell>>& rows,
                  const TSheetSettings& settings);

} // namespace exporting
