// Peers on the same images as BM_DecodeRle/run16, taken in the same turn: Qt's BMP reader on
// RLE8 bitmaps and libspng on indexed PNGs. Each counts the same output bytes: one palette index
// per pixel.

#include "bench/BenchInputs.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spng.h>

namespace {

using bench::kCellHeight;
using bench::kCellPixels;
using bench::kCellWidth;

// Low byte first whatever the host's byte order, as BMP fields require: 1078 (0x0436) is stored as
// 36 04.
void Put16(enc::TBytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(enc::TBytes& b, std::uint32_t v) {
    Put16(b, static_cast<std::uint16_t>(v));
    Put16(b, static_cast<std::uint16_t>(v >> 16));
}

// Counts the pixels equal to row[x] from x on, x included, so the result is at least 1 for x
// inside the row. The limit caps the scan: 255 is the most a count byte holds, and 3 is enough to
// learn whether a repeat is worth encoding.
int RepeatLength(const std::uint8_t* row, int x, int width, int limit) {
    int n = 1;
    while (x + n < width && n < limit && row[x + n] == row[x])
        ++n;
    return n;
}

// One row in RLE8: repeats of 3 or more as encoded runs, the rest in absolute mode (padded to
// a 16-bit boundary), stretches shorter than absolute mode allows as runs of one.
void EncodeRle8Row(const std::uint8_t* row, int width, enc::TBytes& out) {
    // The row 5 5 5 5 7 8 9 becomes 04 05 for the repeat, then 00 03 07 08 09 00 for the rest, the
    // last zero being padding.
    for (int x = 0; x < width;) {
        const int repeat = RepeatLength(row, x, width, 255);
        if (repeat >= 3) {
            out.insert(out.end(), {static_cast<std::uint8_t>(repeat), row[x]});
            x += repeat;
            continue;
        }
        // The stretch grows until a repeat of 3 begins, the row ends or the count byte is full.
        // The repeat at x is already known to be shorter than 3, so n ends up at least 1 and the
        // outer loop always advances.
        int n = 0;
        while (x + n < width && n < 255 && RepeatLength(row, x + n, width, 3) < 3)
            ++n;
        // After a zero byte, the values 0, 1 and 2 are escapes (end of line, end of bitmap,
        // delta), so an absolute stretch needs at least 3 pixels. Two pixels 7 8 are written as 01
        // 07 01 08 instead.
        if (n < 3) {
            for (int i = 0; i < n; ++i)
                out.insert(out.end(), {1, row[x + i]});
        } else {
            out.insert(out.end(), {0, static_cast<std::uint8_t>(n)});
            out.insert(out.end(), row + x, row + x + n);
            if (n & 1) out.push_back(0);
        }
        x += n;
    }
}

// A bottom-up 8-bit BMP with RLE8 compression and a grey colour table.
enc::TBytes EncodeRle8Bmp(const enc::TBytes& pixels, int width, int height) {
    enc::TBytes rows;
    // The positive height in the header means bottom-up storage, so the last row is encoded first.
    for (int y = height - 1; y >= 0; --y) {
        EncodeRle8Row(pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                      width, rows);
        // End of line; after the top row, end of bitmap.
        rows.insert(rows.end(), {0, static_cast<std::uint8_t>(y == 0 ? 1 : 0)});
    }
    // File header, info header and 256 colour entries of 4 bytes: the pixel data starts at byte
    // 1078.
    constexpr std::uint32_t kOffset = 14 + 40 + 1024;
    enc::TBytes b{'B', 'M'};
    Put32(b, kOffset + static_cast<std::uint32_t>(rows.size()));
    Put32(b, 0);
    Put32(b, kOffset);
    for (std::uint32_t v :
         {40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})
        Put32(b, v);
    Put16(b, 1);
    Put16(b, 8);
    // Compression 1 is RLE8. The data size has to be the encoded length, which is why the rows are
    // built before the headers.
    for (std::uint32_t v : {1u, static_cast<std::uint32_t>(rows.size()), 2835u, 2835u, 256u, 0u})
        Put32(b, v);
    for (int i = 0; i < 256; ++i)
        b.insert(b.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                           static_cast<std::uint8_t>(i), 0});
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// Compares palette indexes, not colours, and goes row by row because QImage aligns its scan lines
// to 4 bytes and need not match a packed buffer.
bool SamePixels(const QImage& image, const enc::TBytes& pixels) {
    if (image.format() != QImage::Format_Indexed8 || image.width() != kCellWidth ||
        image.height() != kCellHeight)
        return false;
    for (int y = 0; y < kCellHeight; ++y)
        if (std::memcmp(image.constScanLine(y),
                        pixels.data() + std::size_t{kCellWidth} * static_cast<std::size_t>(y),
                        kCellWidth) != 0)
            return false;
    return true;
}

void BM_QtBmpRle8(benchmark::State& state, double meanRun) {
    std::vector<enc::TBytes> files;
    for (const enc::TCellSpec& cell : bench::RunCells(meanRun)) {
        files.push_back(EncodeRle8Bmp(cell.Pixels, kCellWidth, kCellHeight));
        // Every file is decoded and compared once before timing, so the timed loop can leave the
        // result unchecked.
        QImage check;
        if (!check.loadFromData(files.back().data(), static_cast<int>(files.back().size()),
                                "BMP") ||
            !SamePixels(check, cell.Pixels)) {
            state.SkipWithError("Qt did not decode the RLE8 bitmap to the same pixels");
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        const enc::TBytes& bmp = files[next++ % files.size()];
        // A fresh image in each pass keeps its allocation within the measured time.
        QImage image;
        image.loadFromData(bmp.data(), static_cast<int>(bmp.size()), "BMP");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK_CAPTURE(BM_QtBmpRle8, run16, 16.0);

// One deleter serves both the context and the PNG buffer; overload resolution picks spng_ctx_free
// for a spng_ctx pointer and std::free for the untyped buffer.
struct TSpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
    void operator()(void* p) const { std::free(p); }
};
using TSpngContext = std::unique_ptr<spng_ctx, TSpngFree>;

// The pixels as an 8-bit indexed PNG with a grey palette, as libspng writes it by default.
enc::TBytes EncodeIndexedPng(const enc::TBytes& pixels, int width, int height) {
    TSpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_plte plte{};
    plte.n_entries = 256;
    for (int i = 0; i < 256; ++i) {
        const auto grey = static_cast<std::uint8_t>(i);
        // PLTE stores only red, green and blue, so the alpha of 0 does not reach the file.
        plte.entries[i] = {grey, grey, grey, 0};
    }
    spng_set_plte(ctx.get(), &plte);
    // SPNG_FMT_PNG takes the pixels in the header's own layout, here one index byte each, and
    // finalizing writes the closing chunk that makes the buffer a complete file.
    if (spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                          SPNG_ENCODE_FINALIZE) != 0)
        return {};
    std::size_t length = 0;
    int error = 0;
    // libspng hands over ownership of the buffer, which must be released with free; the returned
    // vector copies the bytes before that happens.
    std::unique_ptr<void, TSpngFree> png(spng_get_png_buffer(ctx.get(), &length, &error));
    if (!png || error) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(png.get());
    return {bytes, bytes + length};
}

// Decodes the PNG into a fresh buffer of palette indexes; empty on an error.
std::unique_ptr<std::uint8_t[]> DecodeIndexedPng(const enc::TBytes& png, std::size_t expected) {
    TSpngContext ctx(spng_ctx_new(0));
    // The context reads straight from the caller's bytes, so png must outlive the decoding.
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    std::size_t size = 0;
    // A size other than expected counts as a failure, which lets the caller compare exactly that
    // many bytes.
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size) != 0 || size != expected) return {};
    // Left uninitialised, since zeroing memory that the decoder then fills would add to the
    // measured time.
    auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (spng_decode_image(ctx.get(), pixels.get(), size, SPNG_FMT_PNG, 0) != 0) return {};
    return pixels;
}

void BM_SpngDecodeIndexed(benchmark::State& state, double meanRun) {
    std::vector<enc::TBytes> files;
    for (const enc::TCellSpec& cell : bench::RunCells(meanRun)) {
        files.push_back(EncodeIndexedPng(cell.Pixels, kCellWidth, kCellHeight));
        const auto check = DecodeIndexedPng(files.back(), kCellPixels);
        if (!check || std::memcmp(check.get(), cell.Pixels.data(), kCellPixels) != 0) {
            state.SkipWithError("libspng did not decode the PNG to the same pixels");
            return;
        }
    }
    std::size_t next = 0;
    for (auto _ : state) {
        // Each pass covers creating the context, parsing the chunks, decoding, and freeing both
        // context and pixels.
        const auto decoded = DecodeIndexedPng(files[next++ % files.size()], kCellPixels);
        benchmark::DoNotOptimize(decoded.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK_CAPTURE(BM_SpngDecodeIndexed, run16, 16.0);

} // namespace
