/*
 * Decodes the cells of a loop and enlarges images, behind the pixel limits that guard both.
 * DecodeLoopFrames adds up the cell records first, so a loop too large to hold is refused before
 * its first cell is decoded. The limit checks throw EExportError, and a count equal to the limit
 * passes.
 */
#include "exporting/Cells.h"

#include "exporting/FileError.h"
#include "exporting/Texts.h"
#include "resources/Enlarge.h"
#include "resources/ErrorTexts.h"

#include <cstring>
#include <string>

namespace exporting {

void RequireHoldable(const res::TResourceState& state, std::uint64_t pixels) {
    if (pixels <= state.MaxCellPixels) return;
    throw EExportError(CellsTooLargeToHoldText(pixels));
}

std::uint64_t LoopPixels(res::TResourceState& state, int loop) {
    const int cells = res::CountCells(state, loop);
    std::uint64_t pixels = 0;
    for (int c = 0; c < cells; ++c)
        pixels += res::ChooseCell(state, loop, c).Record->PixelCount();
    return pixels;
}

std::vector<res::TDecodedCell> DecodeLoopFrames(res::TResourceState& state, int loop,
                                                const std::function<void()>& decoded) {
    RequireHoldable(state, LoopPixels(state, loop));
    const int cells = res::CountCells(state, loop);
    std::vector<res::TDecodedCell> frames;
    frames.reserve(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c) {
        frames.push_back(res::DecodeChosenCell(state, loop, c));
        // An empty function has to be skipped, as calling one throws std::bad_function_call.
        if (decoded) decoded();
    }
    return frames;
}

void RequireSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels,
                 const char* what) {
    if (width * height <= maxPixels) return;
    throw EExportError(TooLargeSizeText(what, width, height, maxPixels));
}

void RequireWritten(std::uint64_t pixels, std::uint64_t maxPixels, const char* what) {
    if (pixels <= maxPixels) return;
    throw EExportError(TooLargeInAllText(what, pixels, maxPixels));
}

std::uint64_t ScaledPixels(const std::vector<res::TDecodedCell>& frames, int scale) {
    const auto s = static_cast<std::uint64_t>(scale);
    std::uint64_t pixels = 0;
    // The scale counts twice, once per direction: a 320 x 200 frame at scale 3 adds 960 x 600 =
    // 576000 pixels. The sizes are widened to 64 bits before they are multiplied, as int could not
    // hold every product.
    for (const res::TDecodedCell& f : frames)
        pixels += static_cast<std::uint64_t>(f.Image.Width) * s *
                  static_cast<std::uint64_t>(f.Image.Height) * s;
    return pixels;
}

res::TCellImage Scaled(const res::TCellImage& image, int factor, std::uint64_t maxPixels) {
    const auto f = static_cast<std::uint64_t>(factor);
    // The enlarged size is checked in 64 bits before the int products below are formed for the
    // allocation.
    RequireSize(static_cast<std::uint64_t>(image.Width) * f,
                static_cast<std::uint64_t>(image.Height) * f, maxPixels, kScaledImage);
    res::TCellImage out(image.Width * factor, image.Height * factor, maxPixels);
    res::EnlargeNearest(image.Pixels.get(), static_cast<std::size_t>(image.Width), image.Width,
                        image.Height, factor, out.Pixels.get(),
                        static_cast<std::size_t>(out.Width));
    return out;
}

} // namespace exporting
