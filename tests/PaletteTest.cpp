#include "TestFiles.h"
#include "resources/ResourceState.h"

#include <gtest/gtest.h>

using namespace res;
using testing_support::CountingCell;

namespace {

std::vector<enc::TColour> Ramp(int n, std::uint8_t base) {
    std::vector<enc::TColour> colours;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<std::uint8_t>(base + i);
        colours.push_back({v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2),
                           static_cast<std::uint8_t>(v + 3)});
    }
    return colours;
}

TPalette Filled(std::uint8_t v) {
    TPalette p;
    p.fill({v, v, v, v});
    return p;
}

bool Same(const TPalEntry& a, const TPalEntry& b) {
    return a.Flag == b.Flag && a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue;
}

// Loads a view whose palette block is block, over a palette filled with 0xEE.
TResourceState WithEmbedded(const enc::TPaletteBlock& block) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(1, 1)}}};
    v.Palette = block;
    TResourceState s;
    s.Palette = Filled(0xEE);
    s.LoadViewBytes(enc::EncodeView(v), false);
    s.ApplyEmbeddedPalette();
    return s;
}

} // namespace

TEST(EmbeddedPalette, WritesOnlyTheDeclaredRange) {
    struct Case {
        std::uint16_t first;
        int count;
        bool fourByte;
        std::uint8_t format;
        int firstWritten, endWritten;
    };
    const Case cases[] = {
        {0, 256, true, 0, 0, 256},    {16, 4, true, 0, 16, 20},
        {250, 10, true, 0, 250, 256}, // six records read, the rest would land past 255
        {5, 3, false, 2, 5, 8},       // format 2: three-byte records with the default flag
        {300, 3, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        enc::TPaletteBlock block;
        block.First = c.first;
        block.Colours = Ramp(c.count, 10);
        block.FourByte = c.fourByte;
        block.Format = c.format;
        block.DefaultFlag = 0x77;
        block.SkipWords = 3;
        const TResourceState s = WithEmbedded(block);
        for (int i = 0; i < 256; ++i) {
            const TPalEntry& e = s.Palette[static_cast<std::size_t>(i)];
            if (i < c.firstWritten || i >= c.endWritten) {
                EXPECT_TRUE(Same(e, {0xEE, 0xEE, 0xEE, 0xEE})) << c.first << " entry " << i;
                continue;
            }
            const enc::TColour& src = block.Colours[static_cast<std::size_t>(i - c.first)];
            EXPECT_EQ(e.Red, src.Red) << i;
            EXPECT_EQ(e.Blue, src.Blue) << i;
            EXPECT_EQ(e.Flag, c.fourByte ? src.Flag : 0x77) << i;
        }
    }
}

TEST(EmbeddedPalette, NoWordsMeansNoColours) {
    enc::TPaletteBlock block;
    block.Colours = Ramp(256, 0);
    block.SkipWords = 0;
    const TResourceState s = WithEmbedded(block);
    for (const TPalEntry& e : s.Palette)
        EXPECT_TRUE(Same(e, {0xEE, 0xEE, 0xEE, 0xEE}));
}

// Offset 0 makes the block start at the header: for a view byte 10 is part of the palette offset
// itself (0), for a picture it is the low byte of the maximum width.
TEST(EmbeddedPalette, OffsetZeroReadsFromTheHeader) {
    enc::TViewSpec v;
    v.Palette = enc::PaletteBlock(0, Ramp(4, 1));
    enc::TBytes view = enc::EncodeView(v);
    view[8] = view[9] = view[10] = view[11] = 0;
    TResourceState s;
    s.Palette = Filled(0xEE);
    s.LoadViewBytes(view, false);
    s.ApplyEmbeddedPalette();
    EXPECT_TRUE(Same(s.Palette[0], {0xEE, 0xEE, 0xEE, 0xEE}));

    // Picture: N = 1 (max width 1), so H = 13: first index at 25, count at 29, format at 32.
    enc::TPictureSpec p;
    p.MaxWidth = 1;
    p.Cells = {CountingCell(1, 1)};
    enc::TBytes pic = enc::EncodePicture(p);
    pic[6] = pic[7] = pic[8] = pic[9] = 0;
    pic.resize(std::max<std::size_t>(pic.size(), 41));
    pic[25] = 7; // first index
    pic[29] = 1; // one colour
    pic[32] = 0; // four-byte records
    pic[37] = 9, pic[38] = 1, pic[39] = 2, pic[40] = 3;
    s.LoadPictureBytes(pic, false);
    s.ApplyEmbeddedPalette();
    EXPECT_TRUE(Same(s.Palette[7], {9, 1, 2, 3}));
    EXPECT_TRUE(Same(s.Palette[8], {0xEE, 0xEE, 0xEE, 0xEE}));
}

// Parts of the block past the end of the data: a header that is not there changes nothing,
// colours that are not there are not written, byte by byte.
TEST(EmbeddedPalette, BlockPastTheEndOfTheData) {
    enc::TViewSpec v;
    v.Palette = enc::PaletteBlock(0, Ramp(2, 40));
    const enc::TBytes whole = enc::EncodeView(v);
    const std::size_t colours = whole.size() - 8; // two four-byte records at the end
    struct Case {
        std::size_t cut;          // bytes dropped from the end
        std::vector<int> written; // bytes of entries 0 and 1 written (flag, r, g, b ...)
    };
    const Case cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1, 1}},
        {2, {1, 1, 1, 1, 1, 1, 0, 0}},
        {8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {20, {0, 0, 0, 0, 0, 0, 0, 0}}, // the palette header itself is cut
    };
    for (const Case& c : cases) {
        enc::TBytes view(whole.begin(), whole.end() - static_cast<long>(c.cut));
        TResourceState s;
        s.Palette = Filled(0xEE);
        s.LoadViewBytes(view, false);
        s.ApplyEmbeddedPalette();
        const std::uint8_t* bytes = &s.Palette[0].Flag;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(bytes[i], c.written[i] ? whole[colours + i] : 0xEE) << c.cut << " " << i;
    }
}

TEST(EmbeddedPalette, HugeOffsetsAndCountsStayInside) {
    enc::TViewSpec v;
    v.Palette = enc::PaletteBlock(0, Ramp(3, 1));
    v.Palette->Count = 65535;
    enc::TBytes view = enc::EncodeView(v);
    TResourceState s;
    s.LoadViewBytes(view, false);
    s.ApplyEmbeddedPalette();
    EXPECT_EQ(s.Palette[2].Red, 3);
    EXPECT_EQ(s.Palette[3].Red, 0);
    view[8] = view[9] = view[10] = view[11] = 0xFF;
    s.LoadViewBytes(view, false);
    s.Palette = Filled(1);
    s.ApplyEmbeddedPalette();
    EXPECT_TRUE(Same(s.Palette[0], {1, 1, 1, 1}));
}

TEST(PaletteFile, FormatsAndFirstIndex) {
    struct Case {
        std::uint8_t first;
        bool threeByte;
        std::uint8_t formatByte; // written over byte 32 when not 0xFF
        bool byte26;
    };
    const Case cases[] = {
        {0, false, 0xFF, false},
        {3, true, 0xFF, false},
        {3, false, 2, false},   // any format but 1 means four-byte records
        {9, false, 0xFF, true}, // byte 26 is not part of the first index
    };
    for (const Case& c : cases) {
        enc::TBytes file = enc::EncodePalFile(c.first, Ramp(4, 20), c.threeByte, 0x55);
        if (c.formatByte != 0xFF) file[32] = c.formatByte;
        if (c.byte26) file[26] = 1;
        TResourceState s;
        s.Palette = Filled(0xEE);
        s.LoadPalBytes(file);
        for (int i = 0; i < 256; ++i) {
            const bool inRange = i >= c.first && i < c.first + 4;
            if (!inRange) {
                EXPECT_TRUE(Same(s.Palette[static_cast<std::size_t>(i)], {0xEE, 0xEE, 0xEE, 0xEE}))
                    << i;
                continue;
            }
            const enc::TColour src = Ramp(4, 20)[static_cast<std::size_t>(i - c.first)];
            EXPECT_EQ(s.Palette[static_cast<std::size_t>(i)].Red, src.Red);
            EXPECT_EQ(s.Palette[static_cast<std::size_t>(i)].Green, src.Green);
            EXPECT_EQ(s.Palette[static_cast<std::size_t>(i)].Blue, src.Blue);
            EXPECT_EQ(s.Palette[static_cast<std::size_t>(i)].Flag, c.threeByte ? 0x55 : src.Flag);
        }
    }
}

// Bytes that a short file does not deliver leave the entry as it was; a file too short for the
// 12-byte block writes nothing at all.
TEST(PaletteFile, ShortFiles) {
    const enc::TBytes whole = enc::EncodePalFile(0, Ramp(2, 60), false, 0);
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        TResourceState s;
        s.Palette = Filled(0xEE);
        s.LoadPalBytes(enc::TBytes(whole.begin(), whole.begin() + long(size)));
        const std::uint8_t* bytes = &s.Palette[0].Flag;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(bytes[i], 37 + i < size ? whole[37 + i] : 0xEE) << size << " " << i;
    }
}

TEST(PaletteFile, PaletteFileThenPartialViewPalette) {
    TResourceState s;
    s.LoadPalBytes(enc::EncodePalFile(0, Ramp(256, 0), true));
    enc::TPaletteBlock block;
    block.First = 100;
    block.Colours = std::vector<enc::TColour>(2, {200, 201, 202, 0});
    enc::TViewSpec v;
    v.Palette = block;
    s.LoadViewBytes(enc::EncodeView(v), false);
    s.ApplyEmbeddedPalette();
    EXPECT_EQ(s.Palette[99].Red, 99);
    EXPECT_EQ(s.Palette[100].Red, 200);
    EXPECT_EQ(s.Palette[101].Red, 200);
    EXPECT_EQ(s.Palette[102].Red, 102);
}
