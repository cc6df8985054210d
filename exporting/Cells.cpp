#include "exporting/Cells.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace exporting {

namespace {

TIndexedImage CopyPixels(const res::TCellImage& cell) {
    const auto pixels = cell.PixelSpan();
    return {cell.Width, cell.Height, {pixels.begin(), pixels.end()}};
}

template <typename TRecord>
TCellFrame MakeFrame(int loop, int cell, const TRecord& record, const res::TCellImage& image) {
    return {loop,
            cell,
            static_cast<std::int16_t>(record.XShift),
            static_cast<std::int16_t>(record.YShift),
            record.Transparent,
            CopyPixels(image)};
}

} // namespace

void RequireHoldable(const res::TResourceState& state, std::uint64_t pixels) {
    if (pixels <= state.MaxCellPixels) return;
    throw std::runtime_error("Cells too large to hold together (" + std::to_string(pixels) +
                             " pixels)");
}

std::uint64_t LoopPixels(res::TResourceState& state, int loop) {
    const int cells = state.ReadViewLoop(loop).Cells;
    std::uint64_t pixels = 0;
    for (int c = 0; c < cells; ++c) {
        const auto record = state.SelectViewCell(loop, c);
        pixels += std::uint64_t{record->Width} * record->Height;
    }
    return pixels;
}

std::uint64_t PicturePixels(const res::TResourceState& state) {
    const int cells = state.ReadPicHeader().Cells;
    std::uint64_t pixels = 0;
    for (int c = 0; c < cells; ++c) {
        const auto record = state.SelectPictureCell(c);
        pixels += std::uint64_t{record->Width} * record->Height;
    }
    return pixels;
}

TCellFrame DecodeViewFrame(res::TResourceState& state, int loop, int cell) {
    const auto record = state.SelectViewCell(loop, cell);
    if (!record) throw res::EResourceError("The loop has no cells");
    res::TCellImage image = state.NewCellImage(record->Width, record->Height);
    state.DecodeViewCell(*record, image);
    return MakeFrame(loop, cell, *record, image);
}

std::vector<TCellFrame> DecodeLoopFrames(res::TResourceState& state, int loop) {
    RequireHoldable(state, LoopPixels(state, loop));
    const int cells = state.ReadViewLoop(loop).Cells;
    std::vector<TCellFrame> frames;
    frames.reserve(static_cast<std::size_t>(cells));
    for (int c = 0; c < cells; ++c)
        frames.push_back(DecodeViewFrame(state, loop, c));
    return frames;
}

TCellFrame DecodePictureFrame(const res::TResourceState& state, int cell) {
    const auto record = state.SelectPictureCell(cell);
    if (!record) throw res::EResourceError("The picture has no cells");
    res::TCellImage image = state.NewCellImage(record->Width, record->Height);
    state.CopyPictureCell(*record, image);
    return MakeFrame(0, cell, *record, image);
}

std::vector<TCellFrame> DecodePictureFrames(const res::TResourceState& state) {
    RequireHoldable(state, PicturePixels(state));
    const int cells = state.ReadPicHeader().Cells;
    std::vector<TCellFrame> frames;
    for (int c = 0; c < cells; ++c)
        frames.push_back(DecodePictureFrame(state, c));
    return frames;
}

void RequireSize(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels,
                 const char* what) {
    if (width * height <= maxPixels) return;
    throw std::runtime_error(std::string(what) + " too large to write (" + std::to_string(width) +
                             " \u00d7 " + std::to_string(height) + ")");
}

TIndexedImage Scaled(const TIndexedImage& image, int factor, std::uint64_t maxPixels) {
    if (factor == 1) return image;
    const auto f = static_cast<std::uint64_t>(factor);
    RequireSize(image.Width * f, image.Height * f, maxPixels, "Scaled image");
    TIndexedImage out{image.Width * factor, image.Height * factor, {}};
    out.Pixels.resize(static_cast<std::size_t>(out.Width) * static_cast<std::size_t>(out.Height));
    const auto width = static_cast<std::size_t>(image.Width);
    const auto outWidth = static_cast<std::size_t>(out.Width);
    std::uint8_t* dst = out.Pixels.data();
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* src = image.Pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x)
            std::memset(dst + x * f, src[x], f);
        // The other factor - 1 rows of this source row are copies of the one just written.
        for (int r = 1; r < factor; ++r)
            std::memcpy(dst + static_cast<std::size_t>(r) * outWidth, dst, outWidth);
        dst += outWidth * f;
    }
    return out;
}

} // namespace exporting
