/*
 * Expected palette entries are worked out here straight from the bytes, and bitmaps and decoding
 * effort are held against fixed rules. A broken rule ends in Check, which prints it and aborts, so
 * the fuzzer sees a crash. AssembleAndCheck has the state build the bitmap first, then compares
 * its size, signature, colour table and rows.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fuzzing {

void ExpectedEntry(std::span<const std::uint8_t> d, std::uint64_t at, bool withFlag,
                   std::uint8_t defaultFlag, res::TPalEntry& e) {
    auto byte = [&](std::uint64_t k, std::uint8_t old) {
        return at + k < d.size() ? d[at + k] : old;
    };
    // With a flag byte, red, green and blue sit at 1, 2 and 3 instead of 0, 1 and 2.
    const std::uint64_t c = withFlag ? 1 : 0;
    e.Flag = withFlag ? byte(0, e.Flag) : defaultFlag;
    e.Red = byte(c, e.Red);
    e.Green = byte(c + 1, e.Green);
    e.Blue = byte(c + 2, e.Blue);
}

res::TPalette PatternPalette() {
    res::TPalette p;
    // The factors are odd, so no component repeats a value over 256 entries. The casts keep the
    // low byte: 100 * 3 = 300 is stored as 44.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = {static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i),
                static_cast<std::uint8_t>(~i), static_cast<std::uint8_t>(i * 5 + 1)};
    return p;
}

bool SamePalette(const res::TPalette& a, const res::TPalette& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
        return x.Flag == y.Flag && x.Red == y.Red && x.Green == y.Green && x.Blue == y.Blue;
    });
}

void Check(bool condition, const char* rule) {
    if (condition) return;
    std::fprintf(stderr, "rule broken: %s\n", rule);
    std::abort();
}

void AssembleAndCheck(res::TResourceState& state, const res::TCellImage& image,
                      const res::TColourTable& colours) {
    const std::size_t length = state.AssembleBitmap(image, colours);
    const std::size_t width = static_cast<std::size_t>(image.Width);
    const std::size_t height = static_cast<std::size_t>(image.Height);
    // Bitmap rows are padded to a multiple of four bytes: width 5 gives 8, width 8 stays 8.
    const std::size_t stride = (width + 3) / 4 * 4;
    // 1078 is 54 bytes of headers plus 256 colours of four bytes.
    Check(length == 1078 + stride * height, "bitmap length is 1078 + stride x height");
    const auto bmp = state.BitmapStream.Bytes();
    Check(bmp.size() >= length, "the stream holds the whole bitmap");
    Check(bmp[0] == 'B' && bmp[1] == 'M', "bitmap starts with BM");
    Check(std::memcmp(bmp.data() + 54, colours.data(), colours.size()) == 0,
          "colour table follows the headers");
    // The rows are stored bottom-up: the top row of the cell is the last row of the bitmap.
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bmp.data() + 1078 + (height - 1 - y) * stride;
        Check(std::memcmp(row, image.Pixels.get() + y * width, width) == 0,
              "bitmap rows hold the cell's rows bottom-up");
    }
}

void CheckDecodingWork(const res::TResourceState& state, const res::TCellImage& image) {
    // Without loaded data the pixels alone set the limit.
    const std::uint64_t data = state.FileData ? state.FileData->size() : 0;
    Check(image.DecodeSteps <= res::kDecodeStepsPerUnit * (image.PixelCount() + data),
          "decoding work stays within kDecodeStepsPerUnit x (pixels + data bytes)");
}

} // namespace fuzzing
