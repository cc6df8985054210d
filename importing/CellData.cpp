/*
 * Works out the byte ranges a cell's pixels come from by following offsets and control bytes,
 * without producing pixels. ViewCellData chooses by the compression byte, and run-length cells go
 * on to RunLengthRanges, which walks the rows with WalkRow and keeps the lowest start and highest
 * end seen in each stream. Ranges are clipped to the data, so a bad offset gives a short or empty
 * range. RowTableBytes writes the same two-part table layout that RunLengthRanges reads.
 */
#include "importing/CellData.h"

#include "resources/ResourceTypes.h"

#include <algorithm>
#include <limits>

namespace imp {

namespace {

using res::TDataReader;
using res::TOffset;

// An end before begin gives an empty range: with 100 bytes of data, 90 to 50 becomes 90 to 90, and
// 120 to 150 becomes 100 to 100.
TRange Clip(const TDataReader& data, TOffset begin, TOffset end) {
    const TOffset size = data.Size();
    return {std::min(begin, size), std::min(std::max(begin, end), size)};
}

// Where one row of a run-length cell ends in both streams when it starts at ctrl and lit, as the
// decoder reads it: a stream that runs out ends the row. Counts each control byte into steps.
struct TRowEnd {
    TOffset Control, Literal;
    bool StreamEnded;
};
TRowEnd WalkRow(const TDataReader& data, TOffset ctrl, TOffset lit, int width,
                std::uint64_t& steps) {
    const TOffset size = data.Size();
    unsigned x = 0;
    // A count of 0 leaves x where it is, but ctrl still moves on, so the loop ends with the data
    // at the latest.
    while (x < static_cast<unsigned>(width)) {
        if (ctrl >= size) return {ctrl, lit, true};
        const std::uint8_t c = data.U8(ctrl++);
        ++steps;
        unsigned n = c;
        // With the high bit clear, n literal bytes are taken; 0x80 alone takes one for the whole
        // run, and 0x40 as well takes none. For width 10, controls 0x05, 0x83, 0xC2 cover 5 + 3 +
        // 2 pixels and use 5 + 1 + 0 literals.
        if (c & 0x80) {
            n = c & 0x3F;
            if (!(c & 0x40)) ++lit;
        } else {
            lit += n;
        }
        if (lit > size) return {ctrl, size, true};
        x += n;
    }
    return {ctrl, lit, false};
}

void RunLengthRanges(const TDataReader& data, TOffset record, std::uint16_t width,
                     std::uint16_t height, TCellData& cell) {
    const TOffset a = data.U32(record + 24), b = data.U32(record + 28), c = data.U32(record + 32);
    cell.RowTable = c != 0;
    // No cell of this size needs more steps than the decoder's bound allows.
    const std::uint64_t budget =
        res::kDecodeStepsPerUnit * (std::uint64_t{width} * height + data.Size() + 1);
    std::uint64_t steps = 0;
    TOffset ctrlBegin = a, ctrlEnd = a, litBegin = b, litEnd = b;
    TOffset ctrl = a, lit = b;
    bool first = true;
    for (TOffset y = 0; y < height && steps <= budget; ++y) {
        ++steps;
        if (cell.RowTable) {
            // Control offsets fill the table's first half and literal offsets the second: with
            // height 50, row 2 reads c + 8 and c + 208. A row whose entries lie outside the data
            // is skipped and adds nothing to the ranges.
            const TOffset at = c + 4 * y, litAt = c + 4 * (height + y);
            if (!data.Has(at, 4) || !data.Has(litAt, 4)) continue;
            ctrl = a + data.U32(at);
            lit = b + data.U32(litAt);
        }
        const TRowEnd end = WalkRow(data, ctrl, lit, width, steps);
        // The first row walked replaces the starting values, since a row table need not send any
        // row to a or b themselves.
        ctrlBegin = first ? ctrl : std::min(ctrlBegin, ctrl);
        litBegin = first ? lit : std::min(litBegin, lit);
        ctrlEnd = first ? end.Control : std::max(ctrlEnd, end.Control);
        litEnd = first ? end.Literal : std::max(litEnd, end.Literal);
        first = false;
        // Without a table each row starts where the last one ended, so nothing is left to read;
        // with one, later rows have their own offsets.
        if (!cell.RowTable && end.StreamEnded) break;
        ctrl = end.Control;
        lit = end.Literal;
    }
    // Table rows may share the same bytes, so the total work can far exceed the data's size; past
    // the budget the walk stops and the ranges may be incomplete.
    cell.Known = steps <= budget;
    cell.Ranges = {Clip(data, ctrlBegin, ctrlEnd), Clip(data, litBegin, litEnd)};
    if (cell.RowTable) cell.Ranges.push_back(Clip(data, c, c + 8 * TOffset{height}));
}

} // namespace

TCellData ViewCellData(const TDataReader& data, TOffset record) {
    TCellData cell;
    const std::uint16_t width = data.U16(record), height = data.U16(record + 2);
    const std::uint8_t compression = data.U8(record + 9);
    if (compression == res::ccRaw && data.Has(record, 28)) {
        const TOffset a = data.U32(record + 24);
        cell.Decoded = cell.Known = true;
        cell.Links = 1;
        cell.Ranges = {Clip(data, a, a + TOffset{width} * height)};
    } else if (res::IsRunLength(compression) && data.Has(record, 36)) {
        cell.Decoded = cell.RunLength = true;
        cell.Links = 3;
        RunLengthRanges(data, record, width, height, cell);
    } else if (!res::IsRunLength(compression) && compression != res::ccRaw &&
               data.Has(record, 28)) {
        // Not read here, but its data offset is kept pointing at its data.
        cell.Links = 1;
    }
    return cell;
}

TCellData PictureCellData(const TDataReader& data, TOffset record) {
    TCellData cell;
    const TOffset a = data.U32(record + 24);
    cell.Decoded = cell.Known = true;
    cell.Links = 1;
    cell.Ranges = {Clip(data, a, a + TOffset{data.U16(record)} * data.U16(record + 2))};
    return cell;
}

TOffset PaletteBlockSize(const TDataReader& data, TOffset offset) {
    if (!data.Has(offset, 11)) return 0;
    const int words = data.U8(offset + 10);
    if (words == 0) return 11;
    const TOffset h = offset + 11 + 2 * static_cast<TOffset>(words);
    if (!data.Has(h, 24)) return h - offset;
    const int first = data.U16(h + 12), count = data.U16(h + 16);
    const TOffset record = data.U8(h + 19) == 0 ? 4 : 3;
    // Entries past 255 are not counted: first 250 and count 20 give 6 colours, which take 24 bytes
    // at 4 bytes each.
    const int colours = std::max(0, std::min(first + count, 256) - first);
    return h + 24 + static_cast<TOffset>(colours) * record - offset;
}

enc::TBytes RowTableBytes(const enc::TRunLengthStreams& streams) {
    enc::TBytes table;
    for (const auto* offsets : {&streams.RowControl, &streams.RowLiteral})
        for (std::uint32_t v : *offsets)
            for (int i = 0; i < 4; ++i)
                table.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return table;
}

} // namespace imp
