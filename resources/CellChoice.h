#pragma once

#include "resources/ResourceState.h"

#include <optional>
#include <string>
#include <variant>

namespace res {

// What a cell record tells whoever shows or places the cell, the same for views and pictures.
// The shifts are signed offsets, stored as 16-bit values.
struct TCellRecord {
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::int16_t XShift = 0;
    std::int16_t YShift = 0;
    std::uint8_t Transparent = 0;
    std::uint8_t Compression = 0;

    std::uint64_t PixelCount() const { return std::uint64_t{Width} * Height; }
};

// A cell chosen by loop and cell index, clamped as the selection routines clamp; or nothing to
// show, with the reason.
struct TChosenCell {
    int Loop = 0; // always 0 for a picture
    int Cell = 0;
    std::optional<TCellRecord> Record;
    std::string NothingReason; // set when there is no record
    std::variant<std::monostate, TViewCell, TPicCell> Source;
};

// A cell decoded, with what its record says: what showing, placing, keying and writing it need.
// Its image is the decoder's own (with the pixels the data ended before); the writers work on it
// where it is, not on a copy.
struct TDecodedCell {
    int Loop = 0;
    int Cell = 0;
    TCellRecord Record;
    TCellImage Image;
};

// The held resource seen as loops of cells: a view's loops, or a picture as one loop of all its
// cells. No loops when nothing is held or a view has none.
int CountLoops(const TResourceState& state);
// The cells of loop (which must exist).
int CountCells(const TResourceState& state, int loop);

// Chooses the cell of a view's loop, or of a picture (loop ignored), both indexes clamped to the
// last one.
TChosenCell ChooseCell(const TResourceState& state, int loop, int cell);
// The cell chosen at (loop, cell) of a view, or at cell of a picture, whose record has been read:
// what ChooseCell gives for indexes within range.
TChosenCell ChosenCellOf(int loop, int cell, const TViewCell& record);
TChosenCell ChosenCellOf(int cell, const TPicCell& record);
// Decodes a chosen cell into a fresh image; raises the reason when there is nothing to show,
// and refuses cells above the state's cell limit before allocating.
TCellImage DecodeCell(const TResourceState& state, const TChosenCell& chosen);
// The same into image, which has the chosen cell's size (a lent block, for instance).
void DecodeCellInto(const TResourceState& state, const TChosenCell& chosen, TCellImage& image);
// ChooseCell, then DecodeCell.
TDecodedCell DecodeChosenCell(const TResourceState& state, int loop, int cell);

// The pixels of a chosen cell that its data lacks, which decoding leaves 0: for raw pixels told
// from the offsets alone, for a run-length cell by decoding it (within the cell limit). A cell of
// a compression that is not decoded lacks nothing.
std::uint64_t CountMissingPixels(const TResourceState& state, const TChosenCell& chosen);

// Raises why there is nothing to show when the held resource has no loop to choose from (a view
// without loops) or a picture has no cells; returns otherwise.
void RequireSomethingToShow(const TResourceState& state);

} // namespace res
