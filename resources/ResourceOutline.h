#pragma once

// The held resource described in the order of its file: its kind and header, then each loop
// with its record and each cell with its record, or why a record cannot be read. The exporter's
// --info, the Python module, the window and the fuzz harness read it.
//
// The loops are read when the description is made (at most 255 records); each cell is read only
// when a walk reaches it, so that a walk that stops early reads no more, and no record is read
// by raising an error: a picture that claims 65,535 records costs nothing until they are walked,
// and one that cannot be read costs no more than one that can. A description reads the state's
// data as it is walked: it must not outlive the state nor be walked after another load into it.

#include "resources/CellChoice.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace res {

// A cell of a loop: its record as ChooseCell gives it, or the text of why it cannot be read.
struct TCellEntry {
    TChosenCell Chosen;     // Chosen.Record is set when the record was read
    std::string_view Error; // set when it was not: a text of ErrorTexts.h
};

// The cells of one loop, each described as it is reached (see above).
class TCellList {
  public:
    class TIterator {
      public:
        using value_type = TCellEntry;
        using difference_type = std::ptrdiff_t;

        TIterator() = default;
        TIterator(const TCellList* list, int cell) : List(list), Cell(cell) {}
        TCellEntry operator*() const { return (*List)[static_cast<std::size_t>(Cell)]; }
        TIterator& operator++() {
            ++Cell;
            return *this;
        }
        TIterator operator++(int) {
            TIterator before = *this;
            ++Cell;
            return before;
        }
        bool operator==(const TIterator& other) const = default;

      private:
        const TCellList* List = nullptr;
        int Cell = 0;
    };

    TCellList() = default;
    // The cells of a view's loop, whose header and loop record have been read.
    TCellList(const TResourceState& state, int loop, const TViewHeader& header,
              const TViewLoop& record);
    // The cells of a picture, whose header has been read.
    TCellList(const TResourceState& state, const TPicHeader& header);

    std::size_t size() const { return static_cast<std::size_t>(Count); }
    bool empty() const { return Count == 0; }
    // Reads the record of cell, which must be below size().
    TCellEntry operator[](std::size_t cell) const;
    TIterator begin() const { return {this, 0}; }
    TIterator end() const { return {this, Count}; }

  private:
    const TResourceState* State = nullptr;
    int Loop = 0;
    int Count = 0;
    std::variant<std::monostate, std::pair<TViewHeader, TViewLoop>, TPicHeader> Records;
};

// A loop: a view's loop record (none for a picture's one loop, or when it cannot be read, which
// Error then says) and its cells.
struct TLoopEntry {
    int Index = 0;
    std::optional<TViewLoop> Record;
    std::string_view Error; // a text of ErrorTexts.h
    TCellList Cells;
};

struct TResourceOutline {
    LoadedKind Kind = lkNone;
    std::variant<std::monostate, TViewHeader, TPicHeader> Header;
    std::uint16_t MaxWidth = 0;
    std::uint16_t MaxHeight = 0;
    // A view's loops, a picture's cells as its one loop; none when nothing is held.
    std::vector<TLoopEntry> Loops;

    // The first record that cannot be read, in the order of the file; none when all can. Reads
    // the cells up to that record.
    std::optional<std::string_view> FirstError() const;
    // Raises the first record that cannot be read; returns when all can.
    void RequireReadable() const;
    // The cells of every loop whose record could be read; reads no cell record.
    int CellCount() const;
};

// The kind, header and maximum size of the held resource, without its loops; raises when the
// header of the kind held cannot be read. Nothing held: kind lkNone.
TResourceOutline DescribeHeader(const TResourceState& state);
// The same with every loop, in the order of the file, and the cells of each to walk. A loop or
// cell record that cannot be read is described by its error and the walk goes on.
TResourceOutline DescribeResource(const TResourceState& state);

// Raises why the held resource has no cell to show: nothing held, a view without loops, a picture
// without cells, or (the first loop that cannot be read raising its own error) no loop with a
// cell; returns at the first loop that has cells.
void RequireSomeCell(const TResourceOutline& outline);

} // namespace res
