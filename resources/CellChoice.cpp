/*
 * Turns a loop and cell index into one cell of the held view or picture, and that cell into
 * pixels. Choosing yields a TChosenCell with either a record and its source or the reason there is
 * none; decoding raises that reason or hands the source record back to the state. A chosen cell
 * must be decoded against the resource it was chosen from, since its source holds an offset into
 * that data.
 */
#include "resources/CellChoice.h"

#include "resources/ErrorTexts.h"

#include <algorithm>

namespace res {

namespace {

// The casts make the shifts signed: the bits FFFF become -1.
template <typename TRecord> TCellRecord RecordOf(const TRecord& r) {
    return {r.Width,
            r.Height,
            static_cast<std::int16_t>(r.XShift),
            static_cast<std::int16_t>(r.YShift),
            r.Transparent,
            r.Compression};
}

TChosenCell NothingToShow(int loop, int cell, const char* reason) {
    TChosenCell chosen;
    chosen.Loop = loop;
    chosen.Cell = cell;
    chosen.NothingReason = reason;
    return chosen;
}

TChosenCell ChooseViewCell(const TResourceState& state, int loop, int cell) {
    const int loops = state.LoopCount();
    // Tested before the clamp, which would otherwise turn 0 loops into index -1. With 4 loops,
    // loop 9 becomes 3.
    if (loops == 0) return NothingToShow(0, 0, kViewHasNoLoops);
    loop = std::min(loop, loops - 1);
    const auto record = state.SelectViewCell(loop, cell);
    if (!record) return NothingToShow(loop, 0, kLoopHasNoCells);
    // A record exists, so the loop has cells and the clamped index, which repeats the selection's
    // own clamp, is not negative.
    return ChosenCellOf(loop, std::min(cell, int{state.ReadViewLoop(loop).Cells} - 1), *record);
}

TChosenCell ChoosePictureCell(const TResourceState& state, int cell) {
    const auto record = state.SelectPictureCell(cell);
    if (!record) return NothingToShow(0, 0, kPictureHasNoCells);
    return ChosenCellOf(std::min(cell, state.PictureCellCount() - 1), *record);
}

} // namespace

TChosenCell ChosenCellOf(int loop, int cell, const TViewCell& record) {
    TChosenCell chosen;
    chosen.Loop = loop;
    chosen.Cell = cell;
    chosen.Record = RecordOf(record);
    chosen.Source = record;
    return chosen;
}

TChosenCell ChosenCellOf(int cell, const TPicCell& record) {
    TChosenCell chosen;
    chosen.Cell = cell;
    chosen.Record = RecordOf(record);
    chosen.Source = record;
    return chosen;
}

int CountLoops(const TResourceState& state) {
    // The view test comes first here and in ChooseCell, so that counting and choosing agree. A
    // picture counts as one loop even without cells.
    if (state.HasView()) return state.LoopCount();
    if (state.HasPicture()) return 1;
    return 0;
}

int CountCells(const TResourceState& state, int loop) {
    if (state.HasView()) return state.ReadViewLoop(loop).Cells;
    return state.PictureCellCount();
}

TChosenCell ChooseCell(const TResourceState& state, int loop, int cell) {
    if (state.HasView()) return ChooseViewCell(state, loop, cell);
    if (state.HasPicture()) return ChoosePictureCell(state, cell);
    return NothingToShow(0, 0, kNoResourceLoaded);
}

TCellImage DecodeCell(const TResourceState& state, const TChosenCell& chosen) {
    if (!chosen.Record) throw EResourceError(chosen.NothingReason);
    TCellImage image = state.NewCellImage(chosen.Record->Width, chosen.Record->Height);
    DecodeCellInto(state, chosen, image);
    return image;
}

void DecodeCellInto(const TResourceState& state, const TChosenCell& chosen, TCellImage& image) {
    if (!chosen.Record) throw EResourceError(chosen.NothingReason);
    // Record and Source are set together in ChosenCellOf, so a chosen cell that is not a view's
    // holds a picture record.
    if (const auto* view = std::get_if<TViewCell>(&chosen.Source))
        state.DecodeViewCell(*view, image);
    else
        state.CopyPictureCell(std::get<TPicCell>(chosen.Source), image);
}

TDecodedCell DecodeChosenCell(const TResourceState& state, int loop, int cell) {
    const TChosenCell chosen = ChooseCell(state, loop, cell);
    // Raises when nothing was chosen, so the record is present when it is read below.
    TCellImage image = DecodeCell(state, chosen);
    return {chosen.Loop, chosen.Cell, *chosen.Record, std::move(image)};
}

std::uint64_t CountMissingPixels(const TResourceState& state, const TChosenCell& chosen) {
    if (!chosen.Record) throw EResourceError(chosen.NothingReason);
    const std::uint64_t pixels = chosen.Record->PixelCount();
    TOffset offset = 0;
    if (const auto* view = std::get_if<TViewCell>(&chosen.Source)) {
        // Where run-length data ends short shows only by decoding, so this costs a whole decode
        // and can raise for the cell limit.
        if (IsRunLength(view->Compression)) return DecodeCell(state, chosen).MissingPixels;
        if (view->Compression != ccRaw) return 0;
        offset = view->PixelsOffset;
    } else {
        offset = std::get<TPicCell>(chosen.Source).PixelsOffset;
    }
    const std::uint64_t size = state.FileData ? state.FileData->size() : 0;
    // Testing offset < size first keeps the unsigned subtraction from wrapping. For 5000 pixels at
    // offset 9000 of 12000 bytes, 3000 are there and 2000 missing.
    const std::uint64_t there = offset < size ? std::min(pixels, size - offset) : 0;
    return pixels - there;
}

void RequireSomethingToShow(const TResourceState& state) {
    // A view whose loops are all empty passes; that shows only when a cell is chosen.
    if (state.HasView() && state.LoopCount() == 0) throw EResourceError(kViewHasNoLoops);
    if (state.HasPicture() && state.PictureCellCount() == 0)
        throw EResourceError(kPictureHasNoCells);
    if (!state.HasView() && !state.HasPicture()) throw EResourceError(kNoResourceLoaded);
}

} // namespace res
