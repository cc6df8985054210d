// Pictures: load with either prefix rule, apply the palette block, read the header and every
// cell record as the info labels do, copy every cell and assemble its bitmap, then select the
// cell the option bytes name (past the end: clamped to the last).

#include "ResourceFuzz.h"

using namespace fuzzing;

namespace {

// Returns false when the budget is spent or the cell record lies outside the data: so do all
// later ones, whose records start at the same offset or further on.
bool ShowPictureCell(res::TResourceState& state, int index, TPixelBudget& budget) {
    std::optional<res::TPicCell> record;
    if (!budget.SpendRecord()) return false;
    if (!Step([&] { record = state.SelectPictureCell(index); })) return false;
    if (!record) return true;
    ShowCell(state, record->Width, record->Height, budget,
             [&](res::TCellImage& image) { state.CopyPictureCell(*record, image); });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TMemFile paletteFile("palette");
    static TMemFile pictureFile("picture");
    TFuzzInput input(data, size);
    const TResourceOptions options = TakeResourceOptions(input);
    res::TResourceState state;
    state.MaxCellPixels = kFuzzMaxCellPixels;
    PrepareFiles(input, options, state, paletteFile, pictureFile);
    if (!Step([&] { state.LoadPictureFile(pictureFile.Path(), options.Standalone); })) return 0;
    Check(state.HasPicture(), "a picture that loaded is held");
    state.ApplyEmbeddedPalette();
    if (!Step([&] { state.ReadPicHeader(); })) return 0;
    TPixelBudget budget;
    const int cells = state.PictureCellCount();
    for (int c = 0; c < cells && ShowPictureCell(state, c, budget); ++c) {
    }
    TPixelBudget chosen; // the cell the user picks is shown whatever the walk spent
    ShowPictureCell(state, options.Cell, chosen);
    return 0;
}
