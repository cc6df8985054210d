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

// Runs one input through a view or picture as the viewer shows it: the palette file first when
// the options ask, the load with either prefix rule, the palette block, the header, every loop
// and cell record as the info labels read them, every cell decoded and assembled as a bitmap
// (within the budget), then the loop and cell the option bytes name (past the end: the last).
void RunResourceInput(const std::uint8_t* data, std::size_t size, res::LoadedKind kind);

} // namespace fuzzing
