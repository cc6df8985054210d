#pragma once

// The steps a view or picture input goes through: the option bytes at its end choose the
// standalone prefix, the loop and cell the user picks, and whether a palette file (the input's
// first bytes) is loaded before the resource.

#include "FuzzSupport.h"

namespace fuzzing {

struct TResourceOptions {
    bool Standalone = false;
    bool PaletteFirst = false;
    int Loop = 0;
    int Cell = 0;
    std::size_t PaletteLength = 0; // bytes of the palette file, when PaletteFirst
};

// Option bytes, from the end: flags (bit 0 standalone, bit 1 palette file first), loop, cell,
// palette file length / 5.
inline constexpr std::size_t kResourceOptionBytes = 4;
TResourceOptions TakeResourceOptions(TFuzzInput& input);

// Puts the palette file (when asked) and the resource into their in-memory files and loads the
// palette. The resource file is then loaded by the caller.
void PrepareFiles(TFuzzInput& input, const TResourceOptions& options, res::TResourceState& state,
                  TMemFile& paletteFile, TMemFile& resourceFile);

// Decodes image's cell with decode when the budget allows, then assembles and checks its bitmap.
template <typename FDecode>
void ShowCell(res::TResourceState& state, std::uint16_t width, std::uint16_t height,
              TPixelBudget& budget, FDecode&& decode) {
    if (!budget.Spend(width, height)) return;
    Step([&] {
        res::TCellImage image = state.NewCellImage(width, height);
        decode(image);
        AssembleAndCheck(state, image, state.BuildColourTable());
    });
}

} // namespace fuzzing
