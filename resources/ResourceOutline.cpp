/*
 * Builds a description of the held resource that callers can walk. DescribeHeader copies out the
 * header, DescribeResource adds the loop entries, and each TCellList keeps a pointer to the state
 * with the records needed to find its cells, which operator[] reads through the state's Find
 * readers. A loop or cell that cannot be read becomes an Error text in its entry; RequireReadable,
 * and RequireSomeCell for loops, turn such a text into an exception.
 */
#include "resources/ResourceOutline.h"

#include "resources/ErrorTexts.h"

#include <string>
#include <type_traits>
#include <utility>

namespace res {

namespace {

TCellEntry Unreadable(int loop, int cell) {
    TCellEntry entry;
    entry.Chosen.Loop = loop;
    entry.Chosen.Cell = cell;
    entry.Error = kCellRecordOutside;
    return entry;
}

// The branch is chosen at compile time because the two ChosenCellOf calls take different
// arguments: a picture cell has no loop to pass.
template <typename TRecord>
TCellEntry CellEntry(const std::optional<TRecord>& record, int loop, int cell) {
    if (!record) return Unreadable(loop, cell);
    if constexpr (std::is_same_v<TRecord, TViewCell>)
        return {ChosenCellOf(loop, cell, *record), {}};
    else
        return {ChosenCellOf(cell, *record), {}};
}

TLoopEntry ViewLoopEntry(const TResourceState& state, const TViewHeader& header, int loop) {
    TLoopEntry entry;
    entry.Index = loop;
    entry.Record = state.FindViewLoop(header, loop);
    // The entry keeps its default, empty cell list, so walks and counts pass over it without a
    // special case.
    if (!entry.Record) {
        entry.Error = kLoopRecordOutside;
        return entry;
    }
    entry.Cells = TCellList(state, loop, header, *entry.Record);
    return entry;
}

} // namespace

// The header and loop record are copied in, so the list does not depend on where the outline keeps
// its own; the state is held by address.
TCellList::TCellList(const TResourceState& state, int loop, const TViewHeader& header,
                     const TViewLoop& record)
    : State(&state), Loop(loop), Count(record.Cells), Records(std::pair(header, record)) {}

TCellList::TCellList(const TResourceState& state, const TPicHeader& header)
    : State(&state), Count(header.Cells), Records(header) {}

TCellEntry TCellList::operator[](std::size_t cell) const {
    const int c = static_cast<int>(cell);
    if (const auto* view = std::get_if<std::pair<TViewHeader, TViewLoop>>(&Records))
        return CellEntry(State->FindViewCell(view->first, view->second, c), Loop, c);
    // A default list holds neither alternative and std::get would throw, but its size of 0 leaves
    // no valid index to ask for.
    return CellEntry(State->FindPictureCell(std::get<TPicHeader>(Records), c), Loop, c);
}

std::optional<std::string_view> TResourceOutline::FirstError() const {
    for (const TLoopEntry& loop : Loops) {
        // A loop's own error comes before its cells, and returning at the first error leaves later
        // cell records unread.
        if (!loop.Error.empty()) return loop.Error;
        for (const TCellEntry& cell : loop.Cells)
            if (!cell.Error.empty()) return cell.Error;
    }
    return std::nullopt;
}

void TResourceOutline::RequireReadable() const {
    if (const auto error = FirstError()) throw EResourceError(std::string(*error));
}

int TResourceOutline::CellCount() const {
    int cells = 0;
    for (const TLoopEntry& loop : Loops)
        cells += static_cast<int>(loop.Cells.size());
    return cells;
}

TResourceOutline DescribeHeader(const TResourceState& state) {
    TResourceOutline outline;
    // Any other kind leaves Header empty, which DescribeResource then takes as having no loops.
    if (state.Kind == lkView) {
        const TViewHeader header = state.ReadViewHeader();
        outline.Kind = lkView;
        outline.Header = header;
        outline.MaxWidth = header.MaxWidth;
        outline.MaxHeight = header.MaxHeight;
    } else if (state.Kind == lkPicture) {
        const TPicHeader header = state.ReadPicHeader();
        outline.Kind = lkPicture;
        outline.Header = header;
        outline.MaxWidth = header.MaxWidth;
        outline.MaxHeight = header.MaxHeight;
    }
    return outline;
}

TResourceOutline DescribeResource(const TResourceState& state) {
    TResourceOutline outline = DescribeHeader(state);
    // The pointer leads into outline.Header, which growing Loops does not move.
    if (const auto* view = std::get_if<TViewHeader>(&outline.Header)) {
        outline.Loops.reserve(view->Loops);
        for (int l = 0; l < view->Loops; ++l)
            outline.Loops.push_back(ViewLoopEntry(state, *view, l));
    } else if (const auto* picture = std::get_if<TPicHeader>(&outline.Header)) {
        // Index stays 0 and Record stays unset for a picture's one loop.
        TLoopEntry entry;
        entry.Cells = TCellList(state, *picture);
        outline.Loops.push_back(std::move(entry));
    }
    return outline;
}

void RequireSomeCell(const TResourceOutline& outline) {
    if (outline.Kind == lkNone) throw EResourceError(kNoResourceLoaded);
    if (outline.Kind == lkView && outline.Loops.empty()) throw EResourceError(kViewHasNoLoops);
    // Cell counts alone decide, so a loop whose cell records cannot be read still passes. With an
    // empty loop, an unreadable one and a full one, the second raises and the third is not
    // reached.
    for (const TLoopEntry& loop : outline.Loops) {
        if (!loop.Error.empty()) throw EResourceError(std::string(loop.Error));
        if (!loop.Cells.empty()) return;
    }
    throw EResourceError(outline.Kind == lkView ? kLoopHasNoCells : kPictureHasNoCells);
}

} // namespace res
