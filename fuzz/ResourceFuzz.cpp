#include "ResourceFuzz.h"

#include "resources/CellChoice.h"

namespace fuzzing {

TResourceOptions TakeResourceOptions(TFuzzInput& input) {
    TResourceOptions o;
    const std::uint8_t flags = input.TakeTail();
    o.Standalone = flags & 1;
    o.PaletteFirst = flags & 2;
    o.Loop = input.TakeTail();
    o.Cell = input.TakeTail();
    o.PaletteLength = std::size_t{input.TakeTail()} * 5;
    return o;
}

namespace {

// Returns false when the budget is spent or the cell record lies outside the data: later records
// of the loop start at the same offset or further on, so the walk through the loop ends there.
bool ShowChosenCell(res::TResourceState& state, int loop, int cell, TPixelBudget& budget) {
    res::TChosenCell chosen;
    if (!budget.SpendRecord()) return false;
    if (!Step([&] { chosen = res::ChooseCell(state, loop, cell); })) return false;
    if (!chosen.Record) return true;
    if (!budget.Spend(chosen.Record->Width, chosen.Record->Height)) return true;
    Step([&] {
        const res::TCellImage image = res::DecodeCell(state, chosen);
        CheckDecodingWork(state, image);
        AssembleAndCheck(state, image, state.BuildColourTable());
    });
    return true;
}

void WalkLoops(res::TResourceState& state, TPixelBudget& budget) {
    const int loops = res::CountLoops(state);
    for (int l = 0; l < loops; ++l) {
        int cells = 0;
        // Later loop records lie at the same offset or further on: outside too.
        if (!Step([&] { cells = res::CountCells(state, l); })) return;
        for (int c = 0; c < cells && ShowChosenCell(state, l, c, budget); ++c) {
        }
    }
}

bool ReadHeader(const res::TResourceState& state, res::LoadedKind kind) {
    if (kind == res::lkView) return Step([&] { state.ReadViewHeader(); });
    return Step([&] { state.ReadPicHeader(); });
}

} // namespace

void RunResourceInput(const std::uint8_t* data, std::size_t size, res::LoadedKind kind) {
    TFuzzInput input(data, size);
    const TResourceOptions options = TakeResourceOptions(input);
    res::TResourceState state;
    state.MaxCellPixels = kFuzzMaxCellPixels;
    if (options.PaletteFirst) state.LoadPalBytes(input.TakeHead(options.PaletteLength));
    const auto file = input.Rest();
    const bool loaded = Step([&] {
        if (kind == res::lkView)
            state.LoadViewBytes(file, options.Standalone);
        else
            state.LoadPictureBytes(file, options.Standalone);
    });
    if (!loaded) return;
    Check(state.Kind == kind && (state.HasView() || state.HasPicture()),
          "a resource that loaded is held");
    state.ApplyEmbeddedPalette();
    if (!ReadHeader(state, kind)) return;
    TPixelBudget budget;
    WalkLoops(state, budget);
    TPixelBudget chosen; // the cell the user picks is shown whatever the walk spent
    ShowChosenCell(state, options.Loop, options.Cell, chosen);
}

} // namespace fuzzing
