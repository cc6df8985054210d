// Views: load with either prefix rule, apply the palette block, read the header, every loop and
// every cell record as the info labels do, decode every cell and assemble its bitmap, then select
// the loop and cell the option bytes name (past the end: clamped to the last).

#include "ResourceFuzz.h"

using namespace fuzzing;

namespace {

// Returns false when the budget is spent or the cell record lies outside the data: later records
// of the loop start at the same offset or further on, so the walk through the loop ends there.
bool ShowViewCell(res::TResourceState& state, int loop, int cell, TPixelBudget& budget) {
    std::optional<res::TViewCell> record;
    if (!budget.SpendRecord()) return false;
    if (!Step([&] { record = state.SelectViewCell(loop, cell); })) return false;
    if (!record) return true;
    ShowCell(state, record->Width, record->Height, budget,
             [&](res::TCellImage& image) { state.DecodeViewCell(*record, image); });
    return true;
}

void WalkLoops(res::TResourceState& state, TPixelBudget& budget) {
    const int loops = state.LoopCount();
    for (int l = 0; l < loops; ++l) {
        res::TViewLoop loop;
        // Later loop records lie at the same offset or further on: outside too.
        if (!Step([&] { loop = state.ReadViewLoop(l); })) return;
        for (int c = 0; c < loop.Cells && ShowViewCell(state, l, c, budget); ++c) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TMemFile paletteFile("palette");
    static TMemFile viewFile("view");
    TFuzzInput input(data, size);
    const TResourceOptions options = TakeResourceOptions(input);
    res::TResourceState state;
    state.MaxCellPixels = kFuzzMaxCellPixels;
    PrepareFiles(input, options, state, paletteFile, viewFile);
    if (!Step([&] { state.LoadViewFile(viewFile.Path(), options.Standalone); })) return 0;
    Check(state.HasView(), "a view that loaded is held");
    state.ApplyEmbeddedPalette();
    if (!Step([&] { state.ReadViewHeader(); })) return 0;
    TPixelBudget budget;
    WalkLoops(state, budget);
    TPixelBudget chosen; // the cell the user picks is shown whatever the walk spent
    ShowViewCell(state, options.Loop, options.Cell, chosen);
    return 0;
}
