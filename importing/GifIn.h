#pragma once

#include "importing/Images.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace imp {

struct TRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

// Where each frame's cell lies on a GIF's canvas: told the frame's index and the canvas's size.
using TCellRectOf = std::function<TRect(int frame, int canvasWidth, int canvasHeight)>;

// The frames of an animated GIF, each composed on the canvas as a player shows it (disposal and
// transparency heeded) and its cell cut at the rectangle rectOf gives (inside the canvas). A cut
// is indexed by the global colour table where every pixel of it came from that table, else of
// colours; pixels no frame painted are clear. The canvas, and the cuts together, are refused
// above maxPixels before they are made.
std::vector<TInputImage> ReadGifCells(std::span<const std::uint8_t> file, std::uint64_t maxPixels,
                                      const TCellRectOf& rectOf);

} // namespace imp
