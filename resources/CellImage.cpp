/*
 * Gives a cell image its pixel block, allocated or lent, once the size has passed the limit, and
 * fills it from uncompressed data.
 */
#include "resources/ErrorTexts.h"
#include "resources/Errors.h"
#include "resources/ResourceTypes.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace res {

namespace {

// The pixels of a cell of width x height, refused above maxPixels.
std::uint64_t CheckedPixels(std::int32_t width, std::int32_t height, std::uint64_t maxPixels) {
    // Two non-negative 32-bit sizes cannot overflow this product. A negative one gives a
    // meaningless value, which the sign tests refuse.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (width < 0 || height < 0 || pixels > maxPixels)
        throw EResourceError(SizeText(kCellTooLargeToShow, static_cast<std::uint64_t>(width),
                                      static_cast<std::uint64_t>(height)));
    return pixels;
}

} // namespace

TCellImage::TCellImage(std::int32_t width, std::int32_t height, std::uint64_t maxPixels)
    : Width(width), Height(height) {
    // The check must precede the allocation, whose bytes stay uninitialised until a decoder writes
    // them.
    const std::uint64_t pixels = CheckedPixels(width, height, maxPixels);
    Pixels = {std::make_unique_for_overwrite<std::uint8_t[]>(pixels + kCellSlack).release(), {}};
}

TCellImage::TCellImage(std::int32_t width, std::int32_t height, std::uint64_t maxPixels,
                       std::span<std::uint8_t> block)
    : Width(width), Height(height) {
    const std::uint64_t pixels = CheckedPixels(width, height, maxPixels);
    if (block.size() < pixels + kCellSlack)
        throw std::invalid_argument("TCellImage: the lent block has no room for the cell");
    // Not owned: the lender keeps the block alive as long as this image uses it.
    Pixels = {block.data(), {.Owned = false}};
}

void CopyRawPixels(const TDataReader& data, TOffset offset, TCellImage& image) {
    const std::size_t total = image.PixelCount();
    const auto bytes = data.Available(offset, total);
    // Past the end of the data the span is empty and its pointer may be null, which memcpy must
    // not get. With 3000 of 5000 bytes available, 2000 are zeroed and counted missing.
    if (!bytes.empty()) std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
    std::memset(image.Pixels.get() + bytes.size(), 0, total - bytes.size());
    image.MissingPixels = total - bytes.size();
    image.DecodeSteps = 1;
}

} // namespace res
