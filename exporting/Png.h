#pragma once

#include "exporting/Cells.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace exporting {

// The offset that sprite tools of other games keep in a private grAb chunk: the point of the
// image that is its origin, from the image's top-left in the image's own pixels.
struct TGrabOffset {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// An 8-bit palette PNG whose pixel values are the image's indexes and whose PLTE holds all 256
// colours of palette in order. With transparent, a tRNS chunk makes that one index fully
// transparent and leaves every other index opaque. With grab, a grAb chunk of 8 bytes (x, then y,
// each signed 32-bit big-endian) follows PLTE and tRNS, before the image data.
std::vector<std::uint8_t> EncodeIndexedPng(const res::TCellImage& image,
                                           const res::TPalette& palette,
                                           std::optional<std::uint8_t> transparent,
                                           std::optional<TGrabOffset> grab = std::nullopt);
// The same of the image enlarged scale times, refused above maxPixels; not copied at scale 1.
std::vector<std::uint8_t> EncodeScaledPng(const res::TCellImage& image, int scale,
                                          std::uint64_t maxPixels, const res::TPalette& palette,
                                          std::optional<std::uint8_t> transparent,
                                          std::optional<TGrabOffset> grab = std::nullopt);

} // namespace exporting
