// The run-length decoder. Its speed is measured by BM_DecodeRle in bench/DecodeBench.cpp against
// memcpy of the same bytes (bench/goals gives the bounds); change it with that benchmark at hand.

#include "resources/RunLength.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace res {

void CopyRawPixels(const TDataReader& data, TOffset offset, TCellImage& image) {
    const std::size_t total = image.PixelCount();
    const auto bytes = data.Available(offset, total);
    if (!bytes.empty()) std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
    std::memset(image.Pixels.get() + bytes.size(), 0, total - bytes.size());
}

namespace {

// What one run of the fast loop may read from the literal stream and store from its start: the
// longest run is a literal run of 127 (a colour run is at most 63).
constexpr std::size_t kRunSpan = 128;
// A run that starts at the last pixel of the last row stores into the slack after it.
static_assert(TCellImage::kCellSlack >= kRunSpan);

// Sixteen bytes as two words, kept in one vector register where the machine has them.
using TBlock [[gnu::vector_size(16)]] = std::uint64_t;
using TBlockBytes = std::array<std::uint8_t, sizeof(TBlock)>;

TBlock LoadBlock(const std::uint8_t* p) {
    TBlock block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// What the fast loop needs of a control byte, looked up rather than taken apart bit by bit.
// Aligned to 32 bytes so that each entry (19 bytes of fields) lies within one half of a 64-byte
// cache line: a lookup never touches two lines.
struct alignas(32) TRunCode {
    TBlockBytes Keep;             // all ones for a literal run, whose bytes are kept; else 0
    std::uint8_t Length;          // pixels of the run
    std::uint8_t Taken;           // literal bytes the run takes
    std::uint8_t TransparentMask; // all ones when the run's colour is the transparent colour
};

constexpr std::array<TRunCode, 256> kRunCodes = [] {
    std::array<TRunCode, 256> codes{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool colourRun = (c & 0x80) != 0;
        const bool transparentRun = colourRun && (c & 0x40) != 0;
        TRunCode& code = codes[c];
        code.Keep.fill(colourRun ? 0x00 : 0xFF);
        code.Length = static_cast<std::uint8_t>(colourRun ? c & 0x3F : c);
        code.Taken = static_cast<std::uint8_t>(colourRun ? !transparentRun : c);
        code.TransparentMask = transparentRun ? 0xFF : 0x00;
    }
    return codes;
}();

// Each colour repeated over a block.
constexpr std::array<TBlockBytes, 256> kSplats = [] {
    std::array<TBlockBytes, 256> splats{};
    for (unsigned c = 0; c < 256; ++c)
        splats[c].fill(static_cast<std::uint8_t>(c));
    return splats;
}();

// Stores the 32 bytes at src to out where keep is all ones, fill where it is 0. Plain bitwise
// arithmetic, so that the choice between a literal and a colour run is no branch.
void StoreBlend32(std::uint8_t* out, const std::uint8_t* src, TBlock keep, TBlock fill) {
    for (std::size_t i = 0; i < 32; i += sizeof(TBlock)) {
        const TBlock block = (LoadBlock(src + i) & keep) | fill;
        std::memcpy(out + i, &block, sizeof block);
    }
}

// Decodes runs from out on, up to end or until count control bytes are used, and returns where
// it stopped. The caller makes sure that the literal bytes of count runs are there: every run
// reads at most kRunSpan of them. Every run takes the same steps whatever its kind, so that a
// random mix of short runs costs no mispredicted branches: 32 bytes are stored, the literal bytes
// for a literal run and the run's colour for a colour run; only runs longer than 32 pixels store
// 96 bytes more. The stores reach at most 127 bytes past the run's start, into the slack after
// the row (or into the next row, which is written after this one).
std::uint8_t* DecodeRunBatch(const std::uint8_t*& ctrl, std::size_t count, const std::uint8_t*& lit,
                             std::uint8_t transparent, std::uint8_t* out, const std::uint8_t* end) {
    const std::uint8_t* const ctrlEnd = ctrl + count;
    const std::uint8_t* src = lit;
    const std::uint8_t* c = ctrl;
    while (out < end && c < ctrlEnd) {
        const TRunCode& code = kRunCodes[*c++];
        const auto colour = static_cast<std::uint8_t>((src[0] & ~code.TransparentMask) |
                                                      (transparent & code.TransparentMask));
        const TBlock keep = LoadBlock(code.Keep.data());
        const TBlock fill = LoadBlock(kSplats[colour].data()) & ~keep;
        StoreBlend32(out, src, keep, fill);
        if (code.Length > 32) {
            for (std::size_t at = 32; at < kRunSpan; at += 32)
                StoreBlend32(out + at, src + at, keep, fill);
        }
        src += code.Taken;
        out += code.Length;
    }
    ctrl = c;
    lit = src;
    return out;
}

// Decodes runs from x on while each is sure to find its literal bytes, in batches of as many
// runs as the literal stream has room for, and returns where it stopped.
std::int32_t DecodeRunsFast(TByteStream& ctrl, TByteStream& lit, std::uint8_t transparent,
                            std::uint8_t* dst, std::int32_t x, std::int32_t width) {
    std::uint8_t* out = dst + x;
    std::uint8_t* const end = dst + width;
    while (out < end) {
        // A run takes at most 127 literal bytes and reads at most kRunSpan.
        const std::size_t have = lit.Remaining();
        const std::size_t room = have < kRunSpan ? 0 : (have - kRunSpan) / 127 + 1;
        const std::size_t count = std::min(room, ctrl.Remaining());
        if (count == 0) break;
        const std::uint8_t* c = ctrl.Peek();
        const std::uint8_t* src = lit.Peek();
        out = DecodeRunBatch(c, count, src, transparent, out, end);
        ctrl.Take(static_cast<std::size_t>(c - ctrl.Peek()));
        lit.Take(static_cast<std::size_t>(src - lit.Peek()));
    }
    return static_cast<std::int32_t>(out - dst);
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
            // 64 bytes cover the longest colour run (63 pixels) with one fixed-size store, which
            // the compiler turns into a few vector stores; what lies past the run is rewritten by
            // the runs that follow or falls into the row's slack.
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
