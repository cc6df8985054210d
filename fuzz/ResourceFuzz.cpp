#include "ResourceFuzz.h"

#include "resources/ResourceOutline.h"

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

// Decodes and assembles a chosen cell with a record, within the budget.
void ShowCell(res::TResourceState& state, const res::TChosenCell& chosen, TPixelBudget& budget) {
    if (!chosen.Record || !budget.Spend(chosen.Record->Width, chosen.Record->Height)) return;
    Step([&] {
        const res::TCellImage image = res::DecodeCell(state, chosen);
        CheckDecodingWork(state, image);
        AssembleAndCheck(state, image, state.BuildColourTable());
    });
}

void ShowChosenCell(res::TResourceState& state, int loop, int cell, TPixelBudget& budget) {
    res::TChosenCell chosen;
    if (Step([&] { chosen = res::ChooseCell(state, loop, cell); })) ShowCell(state, chosen, budget);
}

// Shows every cell that the description of the resource reads, until the budget is spent: each
// cell record is paid for before it is read, so that a resource claiming 65,535 records costs
// no more than the budget.
void WalkLoops(res::TResourceState& state, TPixelBudget& budget) {
    res::TResourceOutline outline;
    if (!Step([&] { outline = res::DescribeResource(state); })) return;
    Check(outline.Kind == state.Kind, "the description is of the kind held");
    for (const res::TLoopEntry& loop : outline.Loops)
        for (std::size_t c = 0; c < loop.Cells.size(); ++c) {
            if (!budget.SpendRecord()) return;
            const res::TCellEntry cell = loop.Cells[c];
            Check(cell.Chosen.Record.has_value() == cell.Error.empty(),
                  "a cell is described by its record or by its error");
            ShowCell(state, cell.Chosen, budget);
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
    const bool loaded = Step([&] { state.LoadBytes(kind, file, options.Standalone); });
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
