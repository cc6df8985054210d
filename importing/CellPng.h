#pragma once

// One cell's new content from a cell PNG's bytes, under the importer's rules: the one way from a
// PNG file to a cell, shared by pixmoor-import and the window's replacing of a cell.

#include "importing/Images.h"
#include "importing/Import.h"
#include "resources/CellChoice.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imp {

// The cell a PNG replaces.
struct TCellPngTarget {
    const res::TPalette* Palette = nullptr;    // the colours in force
    const res::TCellRecord* Record = nullptr;  // the cell's record: its size, shifts, transparent
    const res::TCellImage* Original = nullptr; // the cell's pixels as they are, where it has any
    bool Nearest = false;                      // colours not in the palette take the nearest
    std::string NearestOption = "--nearest";   // how the user asks for that, named in the error
    bool KeepSize = false; // an image that is not the cell's size (at any scale) is refused
    std::string Cell;      // the cell's name in messages
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
};

struct TCellFromPng {
    TCellContent Content;
    std::vector<std::string> Warnings; // each a whole sentence, without the file's name
};

// The PNG as the cell's new content. A PNG of the cell's size, or a whole multiple of it (the
// scale it was exported at), is shrunk to the cell's pixels; any other size is the cell's new
// size at scale 1, unless KeepSize refuses it. Its colours become indices as ToIndices makes them,
// the cell's transparent colour kept. Shifts come from its grAb chunk (at the scale it was written
// at), else stay the cell's. Raises the importer's errors: a file that is not a whole PNG, a size
// no record holds, a colour outside the palette, a grAb chunk that does not fit the scale or a
// shift's range.
TCellFromPng CellFromPng(std::span<const std::uint8_t> png, const TCellPngTarget& target);

// A record holds 16-bit sizes: a larger image is refused naming cell, before its colours are
// mapped.
void RequireRecordSize(const TInputImage& image, const std::string& cell);

// value as a shift, or the importer's error naming cell where it lies outside a shift's range.
std::int16_t ShiftOf(std::int64_t value, const std::string& cell);

} // namespace imp
