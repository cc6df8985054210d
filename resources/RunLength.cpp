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

// What one run of the fast loop may read from the literal stream and store from its start.
constexpr std::size_t kRunSpan = 128;

// Sixteen bytes as two words, kept in one vector register where the machine has them.
using TBlock [[gnu::vector_size(16)]] = std::uint64_t;

// Stores the 32 bytes at src to out where keep is all ones, fill where it is 0. Plain bitwise
// arithmetic, so that the choice between a literal and a colour run is no branch.
void StoreBlend32(std::uint8_t* out, const std::uint8_t* src, TBlock keep, TBlock fill) {
    for (std::size_t i = 0; i < 32; i += sizeof(TBlock)) {
        TBlock block;
        std::memcpy(&block, src + i, sizeof block);
        block = (block & keep) | fill;
        std::memcpy(out + i, &block, sizeof block);
    }
}

// Decodes runs from x on while each is sure to find its literal bytes, and returns where it
// stopped. Every run takes the same steps whatever its kind, so that a random mix of short runs
// costs no mispredicted branches: 32 bytes are stored, the literal bytes for a literal run and
// the run's colour for a colour run; only runs longer than 32 pixels store 96 bytes more. The
// stores reach at most 127 bytes past the run's start, into the slack after the row (or into the
// next row, which is written after this one), and every read lies within the kRunSpan bytes
// that remain.
std::int32_t DecodeRunsFast(TByteStream& ctrl, TByteStream& lit, std::uint8_t transparent,
                            std::uint8_t* dst, std::int32_t x, std::int32_t width) {
    while (x < width && !ctrl.Empty() && lit.Remaining() >= kRunSpan) {
        const std::uint64_t c = ctrl.Take();
        const std::uint64_t colourRun = c >> 7;                  // 1 or 0
        const std::uint64_t transparentRun = colourRun & c >> 6; // 1 or 0
        const std::uint64_t keep = colourRun - 1;                // all ones for a literal run
        const std::uint8_t* src = lit.Peek();
        const std::uint64_t colour = src[0] ^ ((src[0] ^ transparent) & (0 - transparentRun));
        const std::uint64_t fill = colour * 0x0101010101010101u & ~keep;
        const TBlock keepBlock = {keep, keep};
        const TBlock fillBlock = {fill, fill};
        const std::uint64_t n = c & (0x7F >> colourRun);
        std::uint8_t* out = dst + x;
        StoreBlend32(out, src, keepBlock, fillBlock);
        if (n > 32) {
            for (std::size_t at = 32; at < kRunSpan; at += 32)
                StoreBlend32(out + at, src + at, keepBlock, fillBlock);
        }
        lit.Take((n & keep) | (colourRun - transparentRun));
        x += static_cast<std::int32_t>(n);
    }
    return x;
}

// Decodes one row into dst: the fast loop while the literal stream has room, then run by run
// with exact reads near the end of the data. Runs are stored in fixed-size chunks that may reach
// past the row's end into the slack after it (or into the next row, which is written after this
// one). Returns false when a stream ran out, in which case the rest of the row has been set to 0.
bool DecodeRow(TByteStream& ctrl, TByteStream& lit, std::uint8_t transparent, std::uint8_t* dst,
               std::int32_t width) {
    std::int32_t x = DecodeRunsFast(ctrl, lit, transparent, dst, 0, width);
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
        if (n > have) {
            std::memcpy(dst + x, lit.Take(have), have);
            x += static_cast<std::int32_t>(have);
            break;
        }
        std::memcpy(dst + x, lit.Take(n), n);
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
