/*
 * Checks, byte by byte, the 8-bit BMP that TResourceState builds in BitmapStream from a cell and a
 * colour table. The offsets follow the format: 14 bytes of file header, 40 of info header and 256
 * colours of 4 bytes put the pixels at 1078. Cell makes images whose pixels count up from 1, so
 * that a misplaced row shows, and TRecordingTarget keeps what ShowCellBitmap hands over.
 */
#include "resources/ResourceState.h"

#include <gtest/gtest.h>

using namespace res;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint32_t U32(const std::uint8_t* p) {
    // The top byte is made unsigned before its shift; as an int, 0x80 or more would reach the sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

TCellImage Cell(int width, int height) {
    TCellImage c(width, height, kDefaultMaxCellPixels);
    for (std::size_t i = 0; i < c.PixelCount(); ++i)
        c.Pixels[i] = static_cast<std::uint8_t>(i + 1);
    return c;
}

struct TRecordingTarget : IBitmapTarget {
    void LoadBitmapFromStream(const TMemoryStream& stream) override {
        Loads++;
        // Copied, since the next bitmap is written over the same stream.
        Seen = Bytes(stream.Bytes().begin(), stream.Bytes().end());
    }
    int Loads = 0;
    Bytes Seen;
};

} // namespace

TEST(Bitmap, HeaderFieldsAndStride) {
    struct Case {
        int width, height;
        std::uint32_t stride;
    };
    // The stride is the width rounded up to a multiple of 4: 5 gives 8, 8 stays 8, and 0 gives 0
    // and so no pixel bytes.
    const Case cases[] = {{5, 3, 8}, {8, 2, 8}, {1, 1, 4}, {0, 4, 0}, {3, 0, 4}};
    for (const Case& c : cases) {
        TResourceState s;
        const TCellImage cell = Cell(c.width, c.height);
        const std::size_t length = s.AssembleBitmap(cell, s.BuildColourTable());
        const std::uint8_t* b = s.BitmapStream.Bytes().data();
        const std::uint32_t imageSize = c.stride * static_cast<std::uint32_t>(c.height);
        EXPECT_EQ(length, 1078 + imageSize);
        EXPECT_EQ(std::string(b, b + 2), "BM");
        EXPECT_EQ(U32(b + 2), 1078 + imageSize);
        EXPECT_EQ(U32(b + 6), 0u);
        EXPECT_EQ(U32(b + 10), 1078u);
        const Bytes info(b + 14, b + 54);
        Bytes expected = {40, 0, 0, 0};
        for (std::uint32_t v : {std::uint32_t(c.width), std::uint32_t(c.height)})
            expected.insert(expected.end(), {std::uint8_t(v), std::uint8_t(v >> 8), 0, 0});
        expected.insert(expected.end(), {1, 0, 8, 0, 0, 0, 0, 0});
        expected.insert(expected.end(), {std::uint8_t(imageSize), std::uint8_t(imageSize >> 8),
                                         std::uint8_t(imageSize >> 16), 0});
        // Little-endian: 0x049D is 1181 pixels per metre each way, then 256 colours used and 256
        // important.
        expected.insert(expected.end(), {0x9D, 4, 0, 0, 0x9D, 4, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
        EXPECT_EQ(info, expected) << c.width << "x" << c.height;
    }
}

// Rows go bottom-up, each followed by zero filler up to the stride.
TEST(Bitmap, RowsBottomUpWithFiller) {
    TResourceState s;
    const TCellImage cell = Cell(5, 2); // rows {1..5} and {6..10}
    s.AssembleBitmap(cell, s.BuildColourTable());
    const Bytes rows(s.BitmapStream.Bytes().begin() + 1078, s.BitmapStream.Bytes().end());
    EXPECT_EQ(rows, (Bytes{6, 7, 8, 9, 10, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(Bitmap, ColourTableFromThePalette) {
    TResourceState s;
    // The flag 0x99 must not reach the table, where an entry is blue, green, red, 0.
    s.Palette[0] = {0x99, 10, 20, 30};
    s.Palette[255] = {0, 1, 2, 3};
    const TColourTable t = s.BuildColourTable();
    EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), (Bytes{30, 20, 10, 0}));
    EXPECT_EQ(Bytes(t.end() - 4, t.end()), (Bytes{3, 2, 1, 0}));
    s.AssembleBitmap(Cell(1, 1), t);
    EXPECT_EQ(Bytes(s.BitmapStream.Bytes().begin() + 54, s.BitmapStream.Bytes().begin() + 58),
              (Bytes{30, 20, 10, 0}));
}

// The stream is rewound, never truncated: a small bitmap after a large one overwrites its start
// only, and the target reads it from its start.
TEST(Bitmap, SmallAfterLargeAndTheTarget) {
    TResourceState s;
    TRecordingTarget target;
    const TCellImage large = Cell(16, 16);
    const TCellImage small = Cell(1, 1);
    s.ShowCellBitmap(target, &large, s.BuildColourTable());
    s.ShowCellBitmap(target, &small, s.BuildColourTable());
    EXPECT_EQ(target.Loads, 2);
    EXPECT_EQ(target.Seen.size(), 1078u + 16 * 16);
    // The size field tells of the small bitmap, 1078 + 4, although 1078 + 256 bytes are there. The
    // first pixel is the small cell's 1; the large one's bottom row starts with 241.
    EXPECT_EQ(U32(target.Seen.data() + 2), 1082u);
    EXPECT_EQ(target.Seen[1078], 1);
    // Without a cell the target is not called, so the count stays at 2.
    s.ShowCellBitmap(target, nullptr, s.BuildColourTable());
    EXPECT_EQ(target.Loads, 2);
}
