#pragma once

#include "exporting/Cells.h"
#include "resources/CellChoice.h"
#include "resources/Placement.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <vector>

namespace exporting {

// How long a frame shows unless told otherwise, and at the most: GIF keeps the time in
// hundredths of a second in 16 bits.
inline constexpr int kDefaultDelayMs = 100;
inline constexpr int kMaxDelayMs = 655350;

struct TGifSettings {
    int DelayMs = kDefaultDelayMs; // shown time of each frame; GIF keeps hundredths of a second
    bool Transparent = false;      // key each frame's transparent colour
    int Scale = 1;
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
};

// Refuses a canvas of the cells' places (res::PlaceOnCanvas) that is larger than a GIF can
// state.
void RequireGifCanvas(const res::TLoopCanvas& canvas);

// An animated GIF of the frames on their shared canvas, with the 256 colours of palette as its
// global colour table, looping forever. Each frame is restored to the background before the next
// so that a smaller cell leaves no trace of a larger one.
std::vector<std::uint8_t> EncodeAnimatedGif(const std::vector<res::TDecodedCell>& frames,
                                            const res::TPalette& palette,
                                            const TGifSettings& settings);

} // namespace exporting
