#pragma once

// Resampling a cell to the size of a thumbnail, shared by the exporter's thumbnails and the cell
// window's filmstrip; the enlargement by a whole factor for zoom and --scale is in Enlarge.h.

#include "resources/ResourceTypes.h"

namespace res {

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
// The caller bounds width x height.
TCellImage Resampled(const TCellImage& image, int width, int height);

} // namespace res
