#include "resources/ResourceState.h"

#include <cstring>

namespace res {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelOffset = kFileHeaderSize + kInfoHeaderSize + 1024; // 1078
// The bitmap's stored resolution: 1181 pixels per metre, 30 pixels per inch (29.997). Nothing
// here reads it back; it is part of the exact bytes that the image control and -o OUT.bmp get.
constexpr std::int32_t kPixelsPerMetre = 1181;

void Put16(std::uint8_t*& p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p += 2;
}

void Put32(std::uint8_t*& p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    p += 4;
}

void WriteFileHeader(std::uint8_t*& p, std::uint32_t imageSize) {
    *p++ = 'B';
    *p++ = 'M';
    Put32(p, kPixelOffset + imageSize);
    Put16(p, 0);
    Put16(p, 0);
    Put32(p, kPixelOffset);
}

void WriteInfoHeader(std::uint8_t*& p, const TCellImage& cell, std::uint32_t imageSize) {
    Put32(p, kInfoHeaderSize);
    Put32(p, static_cast<std::uint32_t>(cell.Width));
    Put32(p, static_cast<std::uint32_t>(cell.Height));
    Put16(p, 1);
    Put16(p, 8);
    Put32(p, 0);
    Put32(p, imageSize);
    Put32(p, kPixelsPerMetre);
    Put32(p, kPixelsPerMetre);
    Put32(p, 256);
    Put32(p, 256);
}

// Rows bottom-up, each padded with zero bytes to the stride (a width that is a multiple of 4
// needs no padding, and no call for it).
void WriteRows(std::uint8_t* p, const TCellImage& cell, std::size_t stride) {
    const std::size_t width = static_cast<std::size_t>(cell.Width);
    const std::size_t padding = stride - width;
    const std::uint8_t* pixels = cell.Pixels.get();
    for (std::int32_t y = cell.Height - 1; y >= 0; --y) {
        std::memcpy(p, pixels + static_cast<std::size_t>(y) * width, width);
        if (padding != 0) std::memset(p + width, 0, padding);
        p += stride;
    }
}

} // namespace

std::size_t TResourceState::AssembleBitmap(const TCellImage& cell,
                                           const TColourTable& colourTable) {
    const std::size_t stride = (static_cast<std::size_t>(cell.Width) + 3) & ~std::size_t{3};
    const std::size_t imageSize = stride * static_cast<std::size_t>(cell.Height);
    const std::size_t total = kPixelOffset + imageSize;
    BitmapStream.Rewind();
    std::uint8_t* p = BitmapStream.WriteSpace(total);
    WriteFileHeader(p, static_cast<std::uint32_t>(imageSize));
    WriteInfoHeader(p, cell, static_cast<std::uint32_t>(imageSize));
    std::memcpy(p, colourTable.data(), colourTable.size());
    WriteRows(p + colourTable.size(), cell, stride);
    BitmapStream.Rewind();
    return total;
}

void TResourceState::ShowCellBitmap(IBitmapTarget& target, const TCellImage* cell,
                                    const TColourTable& colourTable) {
    if (!cell) return;
    AssembleBitmap(*cell, colourTable);
    target.LoadBitmapFromStream(BitmapStream);
}

} // namespace res
