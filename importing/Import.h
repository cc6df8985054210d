#pragma once

// Putting edited cells back into a view or picture, and building new ones: what the readers of
// images hand to the writer of resource files. Everything here works on palette indices; turning
// images into indices is the readers' work.

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imp {

using TBytes = std::vector<std::uint8_t>;

// One cell's new content. Shifts left unset keep the cell's own (a new cell takes 0); a
// transparent colour left unset keeps the cell's own (a new cell takes that of the loop's last
// cell, or 0).
struct TCellContent {
    std::uint16_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels; // Width x Height palette indices, top row first
    std::optional<std::int16_t> XShift, YShift;
    std::optional<std::uint8_t> Transparent;
};

// A cell to replace, or to add at the end of its loop. Loop is 0 for a picture.
struct TCellEdit {
    int Loop = 0;
    int Cell = 0;
    TCellContent Content;
    std::string Source; // the input it came from, named in messages
};

// What an import changes in a resource.
struct TImportPlan {
    std::vector<TCellEdit> Edits;
    // Loops whose number of cells is given (a sheet or GIF with more or fewer cells than the
    // loop has): cells past the count are removed, edits up to it add cells at the loop's end. A
    // loop index past a view's last adds loops.
    std::map<int, int> CellCounts;
    // New colours for the resource's palette block, written in the block's own layout over the
    // range the block declares; nothing else changes.
    std::optional<res::TPalette> Palette;
    // Whether cells and loops added or removed are warned of: a count that may be a mistake (a
    // sheet of fewer cells), rather than one asked for by name.
    bool WarnOfCounts = true;
};

struct TImportResult {
    TBytes Bytes;                      // the whole new file, standalone prefix kept
    std::vector<std::string> Warnings; // each a whole sentence, without the file's name
};

// Applies plan to the resource in original, a view or picture as kind says (read as a
// standalone file when standalone is set). Unchanged cells (same decoded pixels, size and shifts)
// keep their record and data bytes, so an empty or no-op plan gives original back byte for byte.
// Raises the importer's errors (EImportError, importing/Texts.h) and the resource's own
// (res::EResourceError) where the original cannot be read.
TImportResult ApplyImport(std::span<const std::uint8_t> original, res::LoadedKind kind,
                          bool standalone, const TImportPlan& plan);

// Which loops and cells of a resource the writer treats as one. Cells whose records are the same
// bytes, or whose records use one and the same data, are one cell: an edit of either applies to
// all of them, and two different edits are refused. Loops that reach one cell table share their
// cells and take one count.
struct TSharing {
    std::vector<int> TableOfLoop;              // per loop: loops of one table have one number
    std::vector<std::vector<int>> GroupOfCell; // per loop and cell: one number for one cell
};

// The sharing of the resource in original, read as ApplyImport reads it (and raising as it
// raises where the original cannot be read).
TSharing DescribeSharing(std::span<const std::uint8_t> original, res::LoadedKind kind,
                         bool standalone);

enum class NewKind { nkView, nkPicture };
using enum NewKind;

// A new view (each entry of Loops one loop) or picture (Loops holds one entry, its cells),
// with a palette block of palette's 256 colours.
TBytes NewResource(NewKind kind, const std::vector<std::vector<TCellContent>>& loops,
                   const res::TPalette& palette);

} // namespace imp
