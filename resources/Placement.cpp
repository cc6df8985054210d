/*
 * Turns each cell's size and shifts into a rectangle around a shared origin, unites the rectangles
 * of the non-empty cells, and measures every place from the union's top-left corner. Bounds and
 * places both come from CellRect, so they cannot disagree. The overload for decoded cells copies
 * out their records and hands them to the other.
 */
#include "resources/Placement.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace res {

namespace {

// Right and Bottom are exclusive, so a side is a plain difference.
struct TRect {
    std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

bool Empty(const TCellRecord& r) {
    return r.Width == 0 || r.Height == 0;
}

// The cell's rectangle with the shared origin at (0, 0).
TRect CellRect(const TCellRecord& r) {
    // A 5 x 10 cell with shifts 1 and 2 has its origin at (1, 8), so its rectangle runs from (-1,
    // -8) to (4, 2).
    const TCellOrigin origin = CellOrigin(r);
    const std::int64_t left = -std::int64_t{origin.X};
    const std::int64_t top = -std::int64_t{origin.Y};
    return {left, top, left + r.Width, top + r.Height};
}

// The smallest rectangle holding every non-empty cell; none when all cells are empty.
std::optional<TRect> Bounds(const std::vector<TCellRecord>& records) {
    std::optional<TRect> bounds;
    for (const TCellRecord& r : records) {
        // An empty cell still has shifts, and its rectangle could stretch the canvas towards them.
        if (Empty(r)) continue;
        const TRect c = CellRect(r);
        if (!bounds) {
            bounds = c;
            continue;
        }
        bounds->Left = std::min(bounds->Left, c.Left);
        bounds->Top = std::min(bounds->Top, c.Top);
        bounds->Right = std::max(bounds->Right, c.Right);
        bounds->Bottom = std::max(bounds->Bottom, c.Bottom);
    }
    return bounds;
}

} // namespace

TCellOrigin CellOrigin(const TCellRecord& record) {
    return {record.Width / 2 - record.XShift, record.Height - record.YShift};
}

TLoopCanvas PlaceOnCanvas(const std::vector<TCellRecord>& records) {
    TLoopCanvas canvas;
    // Sized before the early return, so Places matches records index for index even when every
    // cell is empty.
    canvas.Places.resize(records.size());
    const std::optional<TRect> bounds = Bounds(records);
    if (!bounds) return canvas;
    canvas.Width = static_cast<int>(bounds->Right - bounds->Left);
    canvas.Height = static_cast<int>(bounds->Bottom - bounds->Top);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (Empty(records[i])) continue;
        const TRect r = CellRect(records[i]);
        // Cells whose left edges are -1 and -4 land at 3 and 0.
        canvas.Places[i] = {static_cast<int>(r.Left - bounds->Left),
                            static_cast<int>(r.Top - bounds->Top)};
    }
    return canvas;
}

TLoopCanvas PlaceOnCanvas(const std::vector<TDecodedCell>& cells) {
    std::vector<TCellRecord> records;
    records.reserve(cells.size());
    for (const TDecodedCell& c : cells)
        records.push_back(c.Record);
    return PlaceOnCanvas(records);
}

} // namespace res
