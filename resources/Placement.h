#pragma once

// Placing a loop's cells by their shifts on one canvas: how the animations play and how the cell
// window lays a cell on its loop.

#include "resources/CellChoice.h"

#include <vector>

namespace res {

struct TCellPlace {
    int Left = 0;
    int Top = 0;
};

// The point of a cell that placing lays on the loop's shared origin, measured from the cell's
// top-left in its own pixels: (w / 2 - x shift, h - y shift), w / 2 rounded down. It may lie
// outside the cell.
struct TCellOrigin {
    int X = 0;
    int Y = 0;
};
TCellOrigin CellOrigin(const TCellRecord& record);

// The shared canvas of a set of cells and where each cell's top-left corner lies on it.
struct TLoopCanvas {
    int Width = 1;
    int Height = 1;
    std::vector<TCellPlace> Places;
};

// Lays the cells on one canvas so that each cell's bottom centre sits on the same point, moved
// right by its x shift and down by its y shift; the bottom centre of a cell of width w is the
// pixel column w / 2 (rounded down), just below its last row. The canvas is the smallest that
// holds every cell (1 x 1 when none has pixels). An empty cell takes no room and is placed at
// the origin. Sizes and shifts are 16-bit, so every side fits an int.
TLoopCanvas PlaceOnCanvas(const std::vector<TCellRecord>& records);
// The same for decoded cells, by their records.
TLoopCanvas PlaceOnCanvas(const std::vector<TDecodedCell>& cells);

} // namespace res
