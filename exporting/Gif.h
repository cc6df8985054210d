#pragma once

#include "exporting/Cells.h"
#include "resources/CellChoice.h"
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

struct TFramePlace {
    int Left = 0;
    int Top = 0;
};

// The shared canvas of a set of cells and where each cell's top-left corner lies on it.
struct TFrameCanvas {
    int Width = 1;
    int Height = 1;
    std::vector<TFramePlace> Places;
};

// Lays the cells on one canvas so that each cell's bottom centre sits on the same point, moved
// right by its x shift and down by its y shift; the bottom centre of a cell of width w is the
// pixel column w / 2 (rounded down), just below its last row. The canvas is the smallest that
// holds every cell. An empty cell takes no room and is placed at the origin.
TFrameCanvas PlaceOnCanvas(const std::vector<res::TDecodedCell>& frames);
// The same from the cells' records alone, before any pixel is decoded.
TFrameCanvas PlaceOnCanvas(const std::vector<res::TCellRecord>& records);

// An animated GIF of the frames on their shared canvas, with the 256 colours of palette as its
// global colour table, looping forever. Each frame is restored to the background before the next
// so that a smaller cell leaves no trace of a larger one.
std::vector<std::uint8_t> EncodeAnimatedGif(const std::vector<res::TDecodedCell>& frames,
                                            const res::TPalette& palette,
                                            const TGifSettings& settings);

} // namespace exporting
