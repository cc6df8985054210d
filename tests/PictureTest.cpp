/*
 * Encodes pictures in memory, loads them without a prefix and checks the cell records and pixels
 * that come back. A cell is selected by index first; its record then gives the size of the image
 * and tells CopyPictureCell where the pixels are. Selecting gives nothing when the picture has no
 * cells, but raises an error when the record lies outside the data.
 */
#include "TestFiles.h"
#include "resources/ResourceState.h"

#include <gtest/gtest.h>

using namespace res;
using testing_support::CountingCell;
using Bytes = std::vector<std::uint8_t>;

namespace {

TResourceState LoadPicture(const enc::TBytes& file) {
    TResourceState s;
    s.LoadPictureBytes(file, false);
    return s;
}

// The image must have the size of the cell before the copy. A missing cell is turned into an
// exception, so that the empty result is not dereferenced.
Bytes Copy(TResourceState& s, int index) {
    const auto cell = s.SelectPictureCell(index);
    if (!cell) throw std::runtime_error("no cell");
    TCellImage image = s.NewCellImage(cell->Width, cell->Height);
    s.CopyPictureCell(*cell, image);
    return {image.PixelSpan().begin(), image.PixelSpan().end()};
}

} // namespace

TEST(PictureCells, FieldsAndRawCopyWhateverTheCompression) {
    enc::TPictureSpec p;
    p.MaxWidth = 300;
    p.MaxHeight = 200;
    enc::TCellSpec a = CountingCell(2, 2);
    a.XShift = 0xFFFF; // -1
    a.YShift = 12;
    a.Transparent = 5;
    a.Compression = 0x0A; // shown, but the pixels are read raw
    p.Cells = {a, CountingCell(3, 1)};
    TResourceState s = LoadPicture(enc::EncodePicture(p));
    const TPicHeader h = s.ReadPicHeader();
    EXPECT_EQ(h.Cells, 2);
    EXPECT_EQ(h.MaxWidth, 300);
    EXPECT_EQ(h.MaxHeight, 200);
    const TPicCell c = *s.SelectPictureCell(0);
    // The record keeps the shift as an unsigned word, so -1 is compared as 0xFFFF.
    EXPECT_EQ(c.XShift, 0xFFFF);
    EXPECT_EQ(c.YShift, 12);
    EXPECT_EQ(c.Transparent, 5);
    EXPECT_EQ(c.Compression, 0x0A);
    EXPECT_EQ(Copy(s, 0), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Copy(s, 1), (Bytes{1, 2, 3}));
    EXPECT_EQ(Copy(s, 99), (Bytes{1, 2, 3})); // past the last: the last
}

// The shifts come from offsets 38 and 40 of the record; 4 and 6 are not read.
TEST(PictureCells, ShiftsAtTheirOwnOffsets) {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(1, 1)};
    enc::TBytes file = enc::EncodePicture(p);
    // The first record starts at byte 14 of this file, so the shifts are at 52 and 54. Four
    // different values make a read from the wrong offset show up.
    const std::size_t record = 14;
    file[record + 4] = 0x11;
    file[record + 6] = 0x22;
    file[record + 38] = 0x33;
    file[record + 40] = 0x44;
    TResourceState s = LoadPicture(file);
    EXPECT_EQ(s.SelectPictureCell(0)->XShift, 0x33);
    EXPECT_EQ(s.SelectPictureCell(0)->YShift, 0x44);
}

TEST(PictureCells, NothingToSelectOrOutsideTheData) {
    TResourceState empty = LoadPicture(enc::EncodePicture({}));
    EXPECT_EQ(empty.PictureCellCount(), 0);
    EXPECT_FALSE(empty.SelectPictureCell(0));

    enc::TPictureSpec p;
    p.Cells = {CountingCell(1, 1)};
    enc::TBytes file = enc::EncodePicture(p);
    file[0] = file[1] = 0xFF; // cell table far past the end
    // Loading accepts the bad table position; the bounds are checked when a cell is selected.
    TResourceState s = LoadPicture(file);
    EXPECT_THROW(
        {
            try {
                s.SelectPictureCell(0);
            } catch (const EResourceError& e) {
                EXPECT_STREQ(e.what(), "Cell record lies outside the file data");
                // Raised again so that EXPECT_THROW still sees the exception after its text has
                // been compared.
                throw;
            }
        },
        EResourceError);

    // Pixels that run past the end of the data are 0.
    file = enc::EncodePicture(p);
    TResourceState t = LoadPicture(file);
    auto cell = *t.SelectPictureCell(0);
    cell.Width = 4;
    // Only the copied record is changed. With width 4 and the offset on the last byte, the first
    // pixel is that byte and the other three fall past the end.
    cell.PixelsOffset = static_cast<std::uint32_t>(file.size() - 1);
    TCellImage image = t.NewCellImage(4, 1);
    t.CopyPictureCell(cell, image);
    EXPECT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()),
              (Bytes{file.back(), 0, 0, 0}));
}
