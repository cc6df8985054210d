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

struct TThumbnailSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TThumbnailSize&) const = default;
};

// The size a width x height cell takes in a size x size thumbnail: enlarged by the largest whole
// factor that fits, or, when it does not fit as it is, reduced keeping its proportions (its
// longer side becomes size, the shorter at least 1 pixel).
TThumbnailSize ThumbnailSize(int width, int height, int size);

// The image resampled to width x height, each pixel taking the source pixel under its centre.
res::TCellImage Resampled(const res::TCellImage& image, int width, int height);

// The cell as an indexed PNG that fits in size x size, its transparent colour keyed. A cell of
// no pixels has no thumbnail: an error.
std::vector<std::uint8_t> EncodeThumbnail(const res::TDecodedCell& cell,
                                          const res::TPalette& palette, int size);

} // namespace exporting
