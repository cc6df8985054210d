#include "resources/ErrorTexts.h"
#include "resources/Errors.h"
#include "resources/ResourceTypes.h"

#include <string>

namespace res {

TCellImage::TCellImage(std::int32_t width, std::int32_t height, std::uint64_t maxPixels)
    : Width(width), Height(height) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (width < 0 || height < 0 || pixels > maxPixels)
        throw EResourceError(SizeText("Cell too large to show", static_cast<std::uint64_t>(width),
                                      static_cast<std::uint64_t>(height)));
    Pixels = std::make_unique_for_overwrite<std::uint8_t[]>(pixels + kCellSlack);
}

} // namespace res
