#pragma once

// Which bytes of a view or picture a cell's data takes: what the writer of edited cells replaces,
// and what it must leave alone because something else reads it.

#include "importing/Encoder.h"
#include "resources/DataReader.h"

#include <vector>

namespace imp {

// The bytes [Begin, End) of the data part.
struct TRange {
    res::TOffset Begin = 0, End = 0;
};
inline bool Overlap(const TRange& a, const TRange& b) {
    return a.Begin < b.End && b.Begin < a.End;
}

struct TCellData {
    bool Decoded = false;   // raw or run-length: the pixels are read
    bool RunLength = false; // its ranges are the control stream, the literal stream and the table
    bool RowTable = false;
    // The ranges are all the bytes the cell's pixels are read from; false where decoding them
    // would take more work than any cell of the data's size can need.
    bool Known = false;
    int Links = 0; // the offsets the record holds from byte 24 on: 1 (raw, not read) or 3
    std::vector<TRange> Ranges; // pixels; or control, literal and (with one) row table
};

// The data of the view cell whose record is at record (whose first 10 bytes lie in the data):
// raw pixels up to the end of the data, the bytes that decoding a run-length cell takes from each
// stream, its row table. A cell of a compression that is not read has no ranges.
TCellData ViewCellData(const res::TDataReader& data, res::TOffset record);
// The pixels of the picture cell whose record is at record (42 bytes that lie in the data).
TCellData PictureCellData(const res::TDataReader& data, res::TOffset record);
// The bytes the palette block at offset takes (as far as the data holds them).
res::TOffset PaletteBlockSize(const res::TDataReader& data, res::TOffset offset);
// The row table of a run-length cell: each row's control offset, then each row's literal offset.
enc::TBytes RowTableBytes(const enc::TRunLengthStreams& streams);

} // namespace imp
