#pragma once

#include "resources/CellChoice.h"
#include "resources/ResourceState.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace exporting {

// Refuses to hold cells of pixels pixels in all (read from their records) when that is more
// than the state's cell limit: checked before any of them is decoded.
void RequireHoldable(const res::TResourceState& state, std::uint64_t pixels);
// The pixels of every cell of loop together (a picture's only loop: all its cells), from the
// records alone.
std::uint64_t LoopPixels(res::TResourceState& state, int loop);

// Decodes every cell of loop, which must exist, after RequireHoldable; none for a loop without
// cells. decoded, where given, is told after each cell.
std::vector<res::TDecodedCell> DecodeLoopFrames(res::TResourceState& state, int loop,
                                                const std::function<void()>& decoded = {});

// The image enlarged factor times in both directions by repeating each pixel. Refuses a result
// of more than maxPixels pixels before allocating it.
res::TCellImage Scaled(const res::TCellImage& image, int factor, std::uint64_t maxPixels);
// Runs use on the image enlarged factor times (Scaled), or on the image itself at factor 1, which
// then is not copied.
template <typename F>
auto WithScale(const res::TCellImage& image, int factor, std::uint64_t maxPixels, F&& use) {
    if (factor == 1) return use(image);
    const res::TCellImage scaled = Scaled(image, factor, maxPixels);
    return use(scaled);
}

// Refuses an image of width x height when it has more than maxPixels pixels, naming what and
// the limit.
void RequireSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels,
                 const char* what);
// Refuses images of pixels pixels in all, such as the frames of an animation, when that is more
// than maxPixels, naming what and the limit.
void RequireWritten(std::uint64_t pixels, std::uint64_t maxPixels, const char* what);
// The pixels of the frames enlarged scale times, as they are written.
std::uint64_t ScaledPixels(const std::vector<res::TDecodedCell>& frames, int scale);

} // namespace exporting
