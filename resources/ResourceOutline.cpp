#include "resources/ResourceOutline.h"

#include "resources/ErrorTexts.h"

namespace res {

namespace {

TCellEntry CellEntry(const TResourceState& state, int loop, int cell) {
    TCellEntry entry;
    try {
        entry.Chosen = ChooseCell(state, loop, cell);
    } catch (const EResourceError& e) {
        entry.Chosen.Loop = loop;
        entry.Chosen.Cell = cell;
        entry.Error = e.what();
    }
    return entry;
}

TLoopEntry LoopEntry(const TResourceState& state, int loop) {
    TLoopEntry entry;
    entry.Index = loop;
    int cells = 0;
    try {
        if (state.HasView()) {
            entry.Record = state.ReadViewLoop(loop);
            cells = entry.Record->Cells;
        } else {
            cells = state.PictureCellCount();
        }
    } catch (const EResourceError& e) {
        entry.Error = e.what();
        return entry;
    }
    entry.Cells.reserve(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c)
        entry.Cells.push_back(CellEntry(state, loop, c));
    return entry;
}

} // namespace

const std::string* TResourceOutline::FirstError() const {
    for (const TLoopEntry& loop : Loops) {
        if (!loop.Error.empty()) return &loop.Error;
        for (const TCellEntry& cell : loop.Cells)
            if (!cell.Error.empty()) return &cell.Error;
    }
    return nullptr;
}

void TResourceOutline::RequireReadable() const {
    if (const std::string* error = FirstError()) throw EResourceError(*error);
}

int TResourceOutline::CellCount() const {
    int cells = 0;
    for (const TLoopEntry& loop : Loops)
        cells += static_cast<int>(loop.Cells.size());
    return cells;
}

TResourceOutline DescribeHeader(const TResourceState& state) {
    TResourceOutline outline;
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
    const int loops = CountLoops(state);
    outline.Loops.reserve(static_cast<std::size_t>(loops));
    for (int l = 0; l < loops; ++l)
        outline.Loops.push_back(LoopEntry(state, l));
    return outline;
}

void RequireSomeCell(const TResourceOutline& outline) {
    if (outline.Kind == lkNone) throw EResourceError(kNoResourceLoaded);
    if (outline.Kind == lkView && outline.Loops.empty()) throw EResourceError(kViewHasNoLoops);
    for (const TLoopEntry& loop : outline.Loops) {
        if (!loop.Error.empty()) throw EResourceError(loop.Error);
        if (!loop.Cells.empty()) return;
    }
    throw EResourceError(outline.Kind == lkView ? kLoopHasNoCells : kPictureHasNoCells);
}

} // namespace res
