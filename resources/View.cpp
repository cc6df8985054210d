/*
 * Finds the header, loop and cell records of a view in the loaded bytes and decodes a cell into
 * pixels. Lookups go from header to loop to cell, since the header gives the record sizes used as
 * strides and the loop gives the place of its cell table. The Find functions return none for a
 * record outside the data where the Read ones throw EResourceError, and the lookups built on
 * ViewCellRecordAt lower a too large loop or cell number to the last one.
 */
#include "resources/ErrorTexts.h"
#include "resources/RecordSizes.h"
#include "resources/ResourceState.h"
#include "resources/RunLength.h"

#include <algorithm>
#include <cstring>

namespace res {

namespace {

// Callers check a whole record once through this, so the field reads that follow need no checks of
// their own.
void RequireRecord(const TDataReader& data, TOffset at, TOffset size, const char* text) {
    if (!data.Has(at, size)) throw EResourceError(text);
}

// The cell record at at, or none when the bytes it needs (more for the compressions whose
// stream offsets it holds) lie outside the data.
std::optional<TViewCell> FindViewCellRecord(const TDataReader& data, TOffset at) {
    // The size is checked in two steps because the compression, at byte 9, decides how much more
    // is needed. A record of an unknown compression is returned with just the fields up to there
    // filled in.
    if (!data.Has(at, kViewCellLabelSize)) return std::nullopt;
    TViewCell c;
    c.Width = data.U16(at);
    c.Height = data.U16(at + 2);
    c.XShift = data.U16(at + 4);
    c.YShift = data.U16(at + 6);
    c.Transparent = data.U8(at + 8);
    c.Compression = data.U8(at + 9);
    // The stream offsets are read only for the compressions that use them.
    if (c.Compression == ccRaw) {
        if (!data.Has(at, kViewCellRawSize)) return std::nullopt;
        c.PixelsOffset = data.U32(at + 24);
    } else if (IsRunLength(c.Compression)) {
        if (!data.Has(at, kViewCellRleSize)) return std::nullopt;
        c.PixelsOffset = data.U32(at + 24);
        c.LiteralOffset = data.U32(at + 28);
        c.RowTableOffset = data.U32(at + 32);
    }
    return c;
}

TViewCell ReadViewCellRecord(const TDataReader& data, TOffset at) {
    const std::optional<TViewCell> c = FindViewCellRecord(data, at);
    if (!c) throw EResourceError(kCellRecordOutside);
    return *c;
}

} // namespace

TViewHeader TResourceState::ReadViewHeader() const {
    const TDataReader data = Reader();
    if (!ViewHeader) throw EResourceError(kNoViewLoaded);
    const TOffset at = *ViewHeader;
    RequireRecord(data, at, kViewHeaderSize, kViewHeaderOutside);
    TViewHeader h;
    // Field offsets count from the start of the header, and bytes 3 to 7 are not read.
    h.LoopTable = data.U16(at);
    h.Loops = data.U8(at + 2);
    h.PalOffset = data.U32(at + 8);
    h.LoopRecordSize = data.U8(at + 12);
    h.CellRecordSize = data.U8(at + 13);
    h.MaxWidth = data.U16(at + 14);
    h.MaxHeight = data.U16(at + 16);
    return h;
}

int TResourceState::LoopCount() const {
    if (!ViewHeader) return 0;
    const TDataReader data = Reader();
    // Needs just the count byte, so a header cut off after it still gives its number of loops,
    // where ReadViewHeader would throw.
    if (!data.Has(*ViewHeader + 2, 1)) return 0;
    return data.U8(*ViewHeader + 2);
}

TViewLoop TResourceState::ReadViewLoop(int loop) const {
    const std::optional<TViewLoop> l = FindViewLoop(ReadViewHeader(), loop);
    if (!l) throw EResourceError(kLoopRecordOutside);
    return *l;
}

std::optional<TViewLoop> TResourceState::FindViewLoop(const TViewHeader& header, int loop) const {
    if (!ViewLoops) return std::nullopt;
    const TDataReader data = Reader();
    // The stride comes from the header, not from kViewLoopSize, so larger records are stepped over
    // correctly: with a size of 20, loop 2 starts 40 bytes after the first. The number is not
    // compared with header.Loops, which is left to the caller.
    const TOffset at = *ViewLoops + static_cast<TOffset>(loop) * header.LoopRecordSize;
    if (!data.Has(at, kViewLoopSize)) return std::nullopt;
    TViewLoop l;
    l.BaseLoop = data.U8(at);
    l.Mirrored = data.U8(at + 1);
    l.Cells = data.U8(at + 2);
    l.CellTable = data.U32(at + 12);
    return l;
}

std::optional<TViewCell> TResourceState::FindViewCell(const TViewHeader& header,
                                                      const TViewLoop& loop, int cell) const {
    // CellTable counts from the start of the data, not from the loop record. The cell number is
    // not compared with loop.Cells.
    return FindViewCellRecord(Reader(), TOffset{loop.CellTable} +
                                            static_cast<TOffset>(cell) * header.CellRecordSize);
}

std::optional<TOffset> TResourceState::ViewCellRecordAt(int loop, int cell) const {
    if (!HasView()) return std::nullopt;
    const TViewHeader header = ReadViewHeader();
    // Zero loops must be ruled out before the clamp, which would otherwise give loop -1. With 3
    // loops, a request for loop 7 becomes loop 2. Cells are treated the same way below.
    if (header.Loops == 0) return std::nullopt;
    loop = std::min(loop, header.Loops - 1);
    const TViewLoop l = ReadViewLoop(loop);
    if (l.Cells == 0) return std::nullopt;
    cell = std::min(cell, l.Cells - 1);
    return TOffset{l.CellTable} + static_cast<TOffset>(cell) * header.CellRecordSize;
}

std::optional<TViewCell> TResourceState::SelectViewCell(int loop, int cell) const {
    const std::optional<TOffset> at = ViewCellRecordAt(loop, cell);
    if (!at) return std::nullopt;
    // None means there is no cell to select; a record that should exist but lies outside the data
    // throws instead.
    return ReadViewCellRecord(Reader(), *at);
}

std::optional<TCellFields> TResourceState::ViewCellFields(int loop, int cell) const {
    const std::optional<TOffset> at = ViewCellRecordAt(loop, cell);
    if (!at) return std::nullopt;
    const TDataReader data = Reader();
    TCellFields f;
    // Each field is checked on its own, so a record cut off after 6 bytes still gives Width,
    // Height and XShift, with none for the rest.
    auto u16 = [&](TOffset offset) {
        return data.Has(*at + offset, 2) ? std::optional(data.U16(*at + offset)) : std::nullopt;
    };
    auto u8 = [&](TOffset offset) {
        return data.Has(*at + offset, 1) ? std::optional(data.U8(*at + offset)) : std::nullopt;
    };
    f.Width = u16(0);
    f.Height = u16(2);
    f.XShift = u16(4);
    f.YShift = u16(6);
    f.Transparent = u8(8);
    f.Compression = u8(9);
    return f;
}

void TResourceState::DecodeViewCell(const TViewCell& cell, TCellImage& image) const {
    const TDataReader data = Reader();
    if (cell.Compression == ccRaw) {
        CopyRawPixels(data, cell.PixelsOffset, image);
    } else if (IsRunLength(cell.Compression)) {
        DecodeRunLengthCell(data, cell, image);
    } else {
        // Other compressions give an image of zeros rather than whatever the buffer held. The
        // caller must have allocated Pixels already, at one byte a pixel.
        std::memset(image.Pixels.get(), 0, image.PixelCount());
    }
}

} // namespace res
