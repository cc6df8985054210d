#include "resources/RunLength.h"

#include <cstring>

namespace res {

void CopyRawPixels(const TDataReader& data, TOffset offset, TCellImage& image) {
    const std::size_t total = image.PixelCount();
    const auto bytes = data.Available(offset, total);
    if (!bytes.empty()) std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
    std::memset(image.Pixels.get() + bytes.size(), 0, total - bytes.size());
}

namespace {

// The longest a single run can be: a literal run of 127 or a colour run of 63.
static_assert(TCellImage::kCellSlack >= 128);

// Decodes one row into dst. Runs are stored in fixed-size chunks that may reach past the row's
// end into the slack after it (or into the next row, which is written after this one); this
// keeps short runs free of length-dependent branches. Returns false when a stream ran out, in
// which case the rest of the row has been set to 0.
bool DecodeRow(TByteStream& ctrl, TByteStream& lit, std::uint8_t transparent, std::uint8_t* dst,
               std::int32_t width) {
    std::int32_t x = 0;
    while (x < width) {
        if (ctrl.Empty()) break;
        const std::uint8_t c = ctrl.Take();
        if (c & 0x80) {
            std::uint8_t colour = transparent;
            if (!(c & 0x40)) {
                if (lit.Empty()) break;
                colour = lit.Take();
            }
            std::memset(dst + x, colour, 64);
            x += c & 0x3F;
            continue;
        }
        const std::size_t n = c;
        const std::size_t have = lit.Remaining();
        if (n <= 16 && have >= 16) {
            std::memcpy(dst + x, lit.Peek(), 16);
        } else if (n <= 32 && have >= 32) {
            std::memcpy(dst + x, lit.Peek(), 32);
        } else if (n <= have) {
            std::memcpy(dst + x, lit.Peek(), n);
        } else {
            std::memcpy(dst + x, lit.Take(have), have);
            x += static_cast<std::int32_t>(have);
            break;
        }
        lit.Take(n);
        x += static_cast<std::int32_t>(n);
    }
    if (x >= width) return true;
    std::memset(dst + x, 0, static_cast<std::size_t>(width - x));
    return false;
}

// The streams of row y from the row offset table; empty streams where an entry is outside.
void RowStreams(const TDataReader& data, const TViewCell& cell, std::int32_t y, TByteStream& ctrl,
                TByteStream& lit) {
    const TOffset table = cell.RowTableOffset;
    const TOffset ctrlEntry = table + 4 * TOffset(y);
    const TOffset litEntry = table + 4 * (TOffset(cell.Height) + TOffset(y));
    if (!data.Has(ctrlEntry, 4) || !data.Has(litEntry, 4)) {
        ctrl = lit = data.StreamFrom(data.Size());
        return;
    }
    ctrl = data.StreamFrom(TOffset{cell.PixelsOffset} + data.U32(ctrlEntry));
    lit = data.StreamFrom(TOffset{cell.LiteralOffset} + data.U32(litEntry));
}

} // namespace

void DecodeRunLengthCell(const TDataReader& data, const TViewCell& cell, TCellImage& image) {
    const std::int32_t width = image.Width;
    const std::int32_t height = image.Height;
    TByteStream ctrl = data.StreamFrom(cell.PixelsOffset);
    TByteStream lit = data.StreamFrom(cell.LiteralOffset);
    for (std::int32_t y = 0; y < height; ++y) {
        if (cell.RowTableOffset != 0) RowStreams(data, cell, y, ctrl, lit);
        const bool complete = DecodeRow(ctrl, lit, cell.Transparent, image.Row(y), width);
        if (!complete && cell.RowTableOffset == 0) {
            const std::size_t done = static_cast<std::size_t>(y + 1) * std::size_t(width);
            std::memset(image.Pixels.get() + done, 0, image.PixelCount() - done);
            return;
        }
    }
}

} // namespace res
