#pragma once

#include "exporting/Cells.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <vector>

namespace exporting {

// Thumbnails are at most this many pixels on a side.
constexpr int kMaxThumbnailSize = 4096;

// The limits a thumbnail is made under unless the caller sets others: a thumbnailer runs
// unattended on every file of a folder a person opens, downloaded ones too, so a larger file or
// first cell is refused at once. With them a thumbnail takes well under 64 MiB.
constexpr std::uint64_t kThumbnailMaxFileBytes = 8ull << 20; // 8 MiB
constexpr std::uint64_t kThumbnailMaxPixels = 4ull << 20;    // 2048 x 2048

// The cell as an indexed PNG that fits in size x size, its transparent colour keyed. A cell of
// no pixels has no thumbnail: an error.
std::vector<std::uint8_t> EncodeThumbnail(const res::TDecodedCell& cell,
                                          const res::TPalette& palette, int size);

} // namespace exporting
