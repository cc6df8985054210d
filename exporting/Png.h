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
std::vector<std::uint8_t> EncodeIndexedPng(const TIndexedImage& image, const res::TPalette& palette,
                                           std::optional<std::uint8_t> transparent);

} // namespace exporting
