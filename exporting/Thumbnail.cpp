/*
 * Refuses a size out of range or a cell without pixels by an error, then computes the fitted size,
 * resamples the cell to it and encodes the result.
 */
#include "exporting/Thumbnail.h"

#include "exporting/FileError.h"
#include "exporting/Png.h"
#include "exporting/Texts.h"
#include "resources/Resample.h"

#include <algorithm>
#include <string>

namespace exporting {

std::vector<std::uint8_t> EncodeThumbnail(const res::TDecodedCell& cell,
                                          const res::TPalette& palette, int size) {
    if (size < 1 || size > kMaxThumbnailSize) throw EExportError(ThumbnailSizeText(size));
    if (cell.Image.Empty()) throw EExportError(kCellHasNoPixels);
    const res::TThumbnailSize fit = res::ThumbnailSize(cell.Image.Width, cell.Image.Height, size);
    // The resampled image still holds palette indexes, so the cell's own transparent index applies
    // to it unchanged.
    return EncodeIndexedPng(res::Resampled(cell.Image, fit.Width, fit.Height), palette,
                            cell.Record.Transparent);
}

} // namespace exporting
