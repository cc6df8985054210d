#pragma once

#include "exporting/Cells.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace exporting {

// An 8-bit palette PNG whose pixel values are the image's indexes and whose PLTE holds all 256
// colours of palette in order. With transparent, a tRNS chunk makes that one index fully
// transparent and leaves every other index opaque.
std::vector<std::uint8_t> EncodeIndexedPng(const res::TCellImage& image,
                                           const res::TPalette& palette,
                                           std::optional<std::uint8_t> transparent);
// The same of the image enlarged scale times, refused above maxPixels; not copied at scale 1.
std::vector<std::uint8_t> EncodeScaledPng(const res::TCellImage& image, int scale,
                                          std::uint64_t maxPixels, const res::TPalette& palette,
                                          std::optional<std::uint8_t> transparent);

} // namespace exporting
