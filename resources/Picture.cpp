/*
 * Reads picture records out of the held file data by byte offset. PicHeader and PicCells say where
 * to start, and the header supplies the cell count and record size from which FindPictureCell
 * locates a record. SelectPictureCell joins the two and raises where FindPictureCell returns none.
 */
#include "resources/ErrorTexts.h"
#include "resources/RecordSizes.h"
#include "resources/ResourceState.h"

#include <algorithm>

namespace res {

TPicHeader TResourceState::ReadPicHeader() const {
    const TDataReader data = Reader();
    if (!PicHeader) throw EResourceError(kNoPictureLoaded);
    const TOffset at = *PicHeader;
    if (!data.Has(at, kPicHeaderSize)) throw EResourceError(kPictureHeaderOutside);
    TPicHeader h;
    h.CellTable = data.U16(at);
    h.Cells = data.U16(at + 2);
    h.CellRecordSize = data.U16(at + 4);
    h.PalOffset = data.U32(at + 6);
    h.MaxWidth = data.U16(at + 10);
    h.MaxHeight = data.U16(at + 12);
    return h;
}

int TResourceState::PictureCellCount() const {
    if (!PicHeader) return 0;
    const TDataReader data = Reader();
    // Needs just the two count bytes, so a header cut short after them still gives its count here,
    // while ReadPicHeader raises.
    if (!data.Has(*PicHeader + 2, 2)) return 0;
    return data.U16(*PicHeader + 2);
}

std::optional<TPicCell> TResourceState::SelectPictureCell(int index) const {
    if (!HasPicture()) return std::nullopt;
    const TPicHeader header = ReadPicHeader();
    if (header.Cells == 0) return std::nullopt;
    // With 5 cells, index 9 reads record 4; the zero check above keeps the limit from becoming -1.
    const std::optional<TPicCell> c = FindPictureCell(header, std::min(index, header.Cells - 1));
    if (!c) throw EResourceError(kCellRecordOutside);
    return c;
}

std::optional<TPicCell> TResourceState::FindPictureCell(const TPicHeader& header, int index) const {
    if (!PicCells) return std::nullopt;
    const TDataReader data = Reader();
    // Records are spaced by the size the header states, not by kPicCellSize: with CellRecordSize
    // 50, record 3 starts 150 bytes after PicCells.
    const TOffset at = *PicCells + static_cast<TOffset>(index) * header.CellRecordSize;
    if (!data.Has(at, kPicCellSize)) return std::nullopt;
    TPicCell c;
    c.Width = data.U16(at);
    c.Height = data.U16(at + 2);
    c.Transparent = data.U8(at + 8);
    c.Compression = data.U8(at + 9);
    c.PixelsOffset = data.U32(at + 24);
    c.XShift = data.U16(at + 38);
    c.YShift = data.U16(at + 40);
    return c;
}

void TResourceState::CopyPictureCell(const TPicCell& cell, TCellImage& image) const {
    CopyRawPixels(Reader(), cell.PixelsOffset, image);
}

} // namespace res
