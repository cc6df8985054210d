#pragma once

// The held resource described in the order of its file: its kind and header, then each loop
// with its record and each cell with its record, or why a record cannot be read. One walk builds
// it; the exporter's --info, the Python module, the window and the fuzz harness read it.

#include "resources/CellChoice.h"

#include <string>
#include <variant>
#include <vector>

namespace res {

// A cell of a loop: its record as ChooseCell gives it, or the text of why it cannot be read.
struct TCellEntry {
    TChosenCell Chosen; // Chosen.Record is set when the record was read
    std::string Error;  // set when it was not
};

// A loop: a view's loop record (none for a picture's one loop, or when it cannot be read, which
// Error then says) and its cells.
struct TLoopEntry {
    int Index = 0;
    std::optional<TViewLoop> Record;
    std::string Error;
    std::vector<TCellEntry> Cells;
};

struct TResourceOutline {
    LoadedKind Kind = lkNone;
    std::variant<std::monostate, TViewHeader, TPicHeader> Header;
    std::uint16_t MaxWidth = 0;
    std::uint16_t MaxHeight = 0;
    // A view's loops, a picture's cells as its one loop; none when nothing is held.
    std::vector<TLoopEntry> Loops;

    // The first record that cannot be read, in the order of the file; null when all can.
    const std::string* FirstError() const;
    // Raises the first record that cannot be read; returns when all can.
    void RequireReadable() const;
    // The cells of every loop whose record could be read.
    int CellCount() const;
};

// The kind, header and maximum size of the held resource, without its loops; raises when the
// header of the kind held cannot be read. Nothing held: kind lkNone.
TResourceOutline DescribeHeader(const TResourceState& state);
// The same with every loop and cell, in the order of the file. A loop or cell record that cannot
// be read is described by its error and the walk goes on.
TResourceOutline DescribeResource(const TResourceState& state);

// Raises why the held resource has no cell to show: nothing held, a view without loops, a picture
// without cells, or (the first loop that cannot be read raising its own error) no loop with a
// cell; returns at the first loop that has cells.
void RequireSomeCell(const TResourceOutline& outline);

} // namespace res
