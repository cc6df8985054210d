#pragma once

// The nearest-neighbour enlargement of indexed pixels by a whole factor, shared by the
// exporter's --scale and the window's zoom.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace res {

// Writes each of the height rows of width pixels at source (rows sourceStride bytes apart) as
// factor rows at target (rows targetStride bytes apart, each of width x factor pixels), each
// pixel a factor x factor square.
inline void EnlargeNearest(const std::uint8_t* source, std::size_t sourceStride, int width,
                           int height, int factor, std::uint8_t* target, std::size_t targetStride) {
    const auto f = static_cast<std::size_t>(factor);
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = source + static_cast<std::size_t>(y) * sourceStride;
        for (std::size_t x = 0; x < w; ++x)
            std::memset(target + x * f, src[x], f);
        // The other factor - 1 rows of this source row are copies of the one just written.
        for (std::size_t r = 1; r < f; ++r)
            std::memcpy(target + r * targetStride, target, w * f);
        target += targetStride * f;
    }
}

} // namespace res
