/*
 * Works out thumbnail sizes in whole numbers and resamples by copying single source pixels, so
 * palette indexes are never blended. Widths and heights are divisors here and must be at least 1.
 */
#include "resources/Resample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace res {

TThumbnailSize ThumbnailSize(int width, int height, int size) {
    if (width <= size && height <= size) {
        // The tighter side sets the factor: 20 x 30 in 100 gives min(5, 3) = 3, so 60 x 90.
        const int factor = std::min(size / width, size / height);
        return {width * factor, height * factor};
    }
    const auto longer = static_cast<std::int64_t>(std::max(width, height));
    const auto shorter = static_cast<std::int64_t>(std::min(width, height));
    // Adding half the divisor rounds to nearest: 300 x 100 in 64 gives (6400 + 150) / 300 = 21.
    const int reduced = std::max<int>(1, static_cast<int>((shorter * size + longer / 2) / longer));
    return width >= height ? TThumbnailSize{size, reduced} : TThumbnailSize{reduced, size};
}

TCellImage Resampled(const TCellImage& image, int width, int height) {
    TCellImage out(width, height, std::uint64_t(width) * std::uint64_t(height));
    // Source column of each output column, worked out once: (x + 1/2) * W / w, rounded down.
    std::vector<std::size_t> columns(static_cast<std::size_t>(width));
    // Four source columns reduced to two take columns 1 and 3; the result stays below image.Width.
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<std::size_t>(
            (2 * std::int64_t{x} + 1) * image.Width / (2 * std::int64_t{width}));
    std::uint8_t* dst = out.Pixels.get();
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>((2 * std::int64_t{y} + 1) * image.Height /
                                                  (2 * std::int64_t{height}));
        const std::uint8_t* src = image.Pixels.get() + row * static_cast<std::size_t>(image.Width);
        for (const std::size_t column : columns)
            *dst++ = src[column];
    }
    return out;
}

} // namespace res
