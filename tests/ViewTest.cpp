#include "TestFiles.h"
#include "resources/ResourceState.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace res;
using testing_support::CountingCell;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Loads a view and decodes (loop, cell) as the viewer would show it.
Bytes Decode(TResourceState& s, int loop = 0, int cell = 0) {
    const auto record = s.SelectViewCell(loop, cell);
    if (!record) throw std::runtime_error("no cell");
    TCellImage image = s.NewCellImage(record->Width, record->Height);
    s.DecodeViewCell(*record, image);
    const auto px = image.PixelSpan();
    return {px.begin(), px.end()};
}

TResourceState LoadView(const enc::TViewSpec& view) {
    TResourceState s;
    s.LoadViewBytes(enc::EncodeView(view), false);
    return s;
}

// A one-cell view whose run-length streams are given byte by byte.
enc::TViewSpec StreamView(std::uint16_t width, std::uint16_t height, Bytes control, Bytes literal,
                          std::uint8_t compression = 0x0A, std::uint8_t transparent = 9) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Compression = compression;
    cell.Transparent = transparent;
    cell.Streams = enc::TRunLengthStreams{std::move(control), std::move(literal), {}, {}};
    enc::TViewSpec v;
    v.Loops = {{0, 0, {cell}}};
    return v;
}

} // namespace

TEST(RunLength, ControlBytes) {
    struct Case {
        const char* rule;
        std::uint16_t width;
        Bytes control, literal, expected;
    };
    const Case cases[] = {
        {"0x83 repeats one literal byte", 3, {0x83}, {7}, {7, 7, 7}},
        {"0xC3 writes the transparent colour", 3, {0xC3}, {7}, {9, 9, 9}},
        {"0x03 copies three literal bytes", 3, {0x03}, {1, 2, 3}, {1, 2, 3}},
        {"0x80 takes a literal byte, writes nothing", 2, {0x80, 0x82}, {5, 6}, {6, 6}},
        {"0x00 and 0xC0 take nothing", 2, {0x00, 0xC0, 0x02}, {1, 2}, {1, 2}},
        {"a run past the width is cut", 2, {0x85}, {4}, {4, 4}},
        {"mixed runs", 6, {0x02, 0xC2, 0x82}, {1, 2, 3}, {1, 2, 9, 9, 3, 3}},
        {"bit 6 with bit 7 clear is a literal count", 3, {0x43 & 0x7F, 0x40}, {}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (const std::uint8_t compression : {std::uint8_t{0x0A}, std::uint8_t{0x8A}}) {
            TResourceState s = LoadView(StreamView(c.width, 1, c.control, c.literal, compression));
            EXPECT_EQ(Decode(s), c.expected) << c.rule << " / " << int(compression);
        }
    }
}

// Without a row table the second row continues both streams where the first row's overshooting
// run stopped; with one, each row starts at its own offsets.
TEST(RunLength, RowsWithAndWithoutRowTable) {
    {
        TResourceState s = LoadView(StreamView(2, 2, {0x83, 0x02}, {5, 6, 7}));
        EXPECT_EQ(Decode(s), (Bytes{5, 5, 6, 7}));
    }
    enc::TViewSpec v = StreamView(2, 2, {0x83, 0x02, 0x82}, {5, 6, 7, 8});
    auto& cell = v.Loops[0].Cells[0];
    cell.RowTable = true;
    cell.Streams->RowControl = {0, 2}; // row 1 starts at 0x82, skipping 0x02
    cell.Streams->RowLiteral = {0, 3}; // and at literal 8
    TResourceState s = LoadView(v);
    EXPECT_EQ(Decode(s), (Bytes{5, 5, 8, 8}));
}

// Streams have no length of their own: they end only where the data ends. A stream running out
// ends the row; without a row table the rest of the cell stays 0, with one the next row starts
// afresh. Row table entries past the data leave their row 0.
TEST(RunLength, StreamsThatRunOut) {
    constexpr std::size_t kRecord = 18 + 16; // the only cell record of a one-loop view
    struct Case {
        const char* rule;
        Bytes control, literal;
        bool controlLast; // which stream ends the file
        std::uint16_t width, height;
        Bytes expected;
    };
    const Case cases[] = {
        {"literal stream ends mid-run", {0x04}, {1, 2}, false, 4, 2, {1, 2, 0, 0, 0, 0, 0, 0}},
        {"literal stream ends before a colour run", {0x01, 0x82}, {1}, false, 3, 1, {1, 0, 0}},
        {"control stream ends", {0x81}, {8}, true, 4, 2, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"control stream at the very end", {}, {}, true, 2, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        enc::TBytes file = enc::EncodeView(StreamView(c.width, c.height, {}, {}));
        const auto first = static_cast<std::uint32_t>(file.size());
        const Bytes& a = c.controlLast ? c.literal : c.control;
        const Bytes& b = c.controlLast ? c.control : c.literal;
        file.insert(file.end(), a.begin(), a.end());
        file.insert(file.end(), b.begin(), b.end());
        const auto second = static_cast<std::uint32_t>(first + a.size());
        const std::uint32_t ctrl = c.controlLast ? second : first;
        const std::uint32_t lit = c.controlLast ? first : second;
        for (std::size_t i = 0; i < 4; ++i) {
            file[kRecord + 24 + i] = static_cast<std::uint8_t>(ctrl >> 8 * i);
            file[kRecord + 28 + i] = static_cast<std::uint8_t>(lit >> 8 * i);
        }
        TResourceState s;
        s.LoadViewBytes(file, false);
        EXPECT_EQ(Decode(s), c.expected) << c.rule;
    }

    // With a row table: row 0 runs on into row 1's control byte; row 2's entry is outside.
    enc::TViewSpec v = StreamView(2, 3, {0x01, 0xC2}, {1});
    auto& cell = v.Loops[0].Cells[0];
    cell.RowTable = true;
    cell.Streams->RowControl = {0, 1, 0xFFFFFFF0};
    cell.Streams->RowLiteral = {0, 0, 0};
    TResourceState s = LoadView(v);
    EXPECT_EQ(Decode(s), (Bytes{1, 9, 9, 9, 0, 0}));

    enc::TBytes file = enc::EncodeView(StreamView(2, 2, {0x82}, {1}));
    TResourceState t;
    t.LoadViewBytes(file, false);
    auto record = *t.SelectViewCell(0, 0);
    record.RowTableOffset = 0xFFFFFFFF; // table outside the data
    TCellImage image = t.NewCellImage(2, 2);
    t.DecodeViewCell(record, image);
    EXPECT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()), (Bytes{0, 0, 0, 0}));
}

// The encoder's runs decode back to the same pixels, with and without row tables.
TEST(RunLength, RoundTripOfEncodedCells) {
    std::mt19937 random(7);
    for (bool rowTable : {false, true}) {
        enc::TCellSpec cell = CountingCell(37, 11, 0x0A, rowTable);
        cell.Transparent = 3;
        for (auto& p : cell.Pixels)
            p = static_cast<std::uint8_t>(random() % 5 == 0 ? random() : (random() % 3) + 2);
        enc::TViewSpec v;
        v.Loops = {{0, 0, {cell}}};
        TResourceState s = LoadView(v);
        EXPECT_EQ(Decode(s), cell.Pixels) << rowTable;
    }
}

namespace {

// The run-length rules read plainly, one byte at a time, for comparison with the decoder.
struct TPlainCell {
    Bytes Pixels;
    std::uint64_t Missing = 0;
};

TPlainCell DecodePlainly(const Bytes& d, std::uint16_t width, std::uint16_t height,
                         const TViewCell& cell) {
    auto u32 = [&](std::uint64_t at) {
        return std::uint64_t{d[at]} | std::uint64_t{d[at + 1]} << 8 |
               std::uint64_t{d[at + 2]} << 16 | std::uint64_t{d[at + 3]} << 24;
    };
    TPlainCell out{Bytes(std::size_t{width} * height, 0), 0};
    std::uint64_t ctrl = cell.PixelsOffset, lit = cell.LiteralOffset;
    for (std::uint64_t y = 0; y < height; ++y) {
        if (cell.RowTableOffset != 0) {
            const std::uint64_t c = cell.RowTableOffset + 4 * y, l = c + 4 * height;
            const bool inside = c + 4 <= d.size() && l + 4 <= d.size();
            ctrl = inside ? cell.PixelsOffset + u32(c) : d.size();
            lit = inside ? cell.LiteralOffset + u32(l) : d.size();
        }
        std::uint64_t x = 0;
        bool ranOut = false;
        auto put = [&](std::uint8_t colour) {
            if (x < width) out.Pixels[y * width + x] = colour;
            ++x;
        };
        while (x < width && !ranOut) {
            if (ctrl >= d.size()) {
                ranOut = true;
                break;
            }
            const std::uint8_t c = d[ctrl++];
            if (c & 0x80) {
                std::uint8_t colour = cell.Transparent;
                if (!(c & 0x40)) {
                    if (lit >= d.size()) {
                        ranOut = true;
                        break;
                    }
                    colour = d[lit++];
                }
                for (int i = 0; i < (c & 0x3F); ++i)
                    put(colour);
                continue;
            }
            for (int i = 0; i < c && !ranOut; ++i) {
                if (lit >= d.size())
                    ranOut = true;
                else
                    put(d[lit++]);
            }
        }
        if (x >= width) continue;
        out.Missing += width - x;
        if (cell.RowTableOffset == 0) {
            out.Missing += (height - y - 1) * std::uint64_t{width};
            break;
        }
    }
    return out;
}

// A control byte for random streams: most write nothing (0x00, 0x80, 0xC0), the rest are short
// runs of each kind.
std::uint8_t RandomControlByte(std::mt19937& random) {
    static constexpr std::uint8_t kIdle[] = {0x00, 0x80, 0xC0};
    if (random() % 2) return kIdle[random() % 3];
    const auto n = static_cast<std::uint8_t>(1 + random() % 5);
    switch (random() % 3) {
    case 0:
        return n;
    case 1:
        return static_cast<std::uint8_t>(0x80 | n);
    default:
        return static_cast<std::uint8_t>(0xC0 | n);
    }
}

} // namespace

// Rows that start at the same bytes, one byte apart, or run into one another; long stretches of
// control bytes that write nothing (some longer than an index entry holds), some of them taking
// literal bytes (0x80) until the literal stream runs out; row table entries outside the data.
// Every case decodes to the pixels the plain reading gives, counts the same missing pixels, and
// stays within the work bound.
TEST(RunLength, SharedRowStartsDecodeAsReadPlainly) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const auto width = static_cast<std::uint16_t>(1 + random() % 24);
        const auto height = static_cast<std::uint16_t>(1 + random() % 24);
        Bytes file = enc::EncodeView(enc::TViewSpec{});
        const auto control = static_cast<std::uint32_t>(file.size());
        // Now and then a first stretch longer than the 65535 bytes one entry of the decoder's
        // index holds (with literal bytes for it), in data still small enough for an entry per
        // byte.
        const std::size_t longStretch = seed % 50 == 1 ? 100000 + seed % 300 : 0;
        file.insert(file.end(), longStretch, seed % 100 == 1 ? 0x00 : 0x80);
        for (int stretch = 0; stretch < 12; ++stretch) {
            // Now and then a stretch longer than the decoder keeps, else a few bytes.
            const std::size_t length = random() % 4 == 0 ? 60 + random() % 200 : random() % 8;
            const std::uint8_t idle = random() % 3 == 0 ? 0x80 : 0x00;
            file.insert(file.end(), length, idle);
            file.push_back(RandomControlByte(random));
        }
        const auto literal = static_cast<std::uint32_t>(file.size());
        for (std::size_t i = 0, n = longStretch + random() % 300; i < n; ++i)
            file.push_back(static_cast<std::uint8_t>(random()));
        const auto controlBytes = literal - control;
        const auto literalBytes = static_cast<std::uint32_t>(file.size()) - literal;
        const bool rowTable = seed % 5 != 0;
        const auto table = static_cast<std::uint32_t>(file.size());
        if (rowTable) {
            const auto first = static_cast<std::uint32_t>(random() % controlBytes);
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint32_t entry =
                    seed % 3 == 0   ? first
                    : seed % 3 == 1 ? first + y
                                    : static_cast<std::uint32_t>(random() % controlBytes);
                for (int i = 0; i < 4; ++i)
                    file.push_back(static_cast<std::uint8_t>(entry >> 8 * i));
            }
            for (std::uint32_t y = 0; y < height; ++y) {
                const std::uint32_t entry =
                    y == 3 ? 0xFFFFFFF0u
                           : static_cast<std::uint32_t>(random() % (literalBytes + 1));
                for (int i = 0; i < 4; ++i)
                    file.push_back(static_cast<std::uint8_t>(entry >> 8 * i));
            }
        }
        TResourceState s;
        s.LoadViewBytes(file, false);
        TViewCell cell;
        cell.Width = width;
        cell.Height = height;
        cell.Transparent = 9;
        cell.Compression = 0x0A;
        cell.PixelsOffset = control;
        cell.LiteralOffset = literal;
        cell.RowTableOffset = rowTable ? table : 0;
        TCellImage image = s.NewCellImage(width, height);
        s.DecodeViewCell(cell, image);
        const TPlainCell plain = DecodePlainly(file, width, height, cell);
        ASSERT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()), plain.Pixels)
            << "seed " << seed;
        EXPECT_EQ(image.MissingPixels, plain.Missing) << "seed " << seed;
        EXPECT_LE(image.DecodeSteps, kDecodeStepsPerUnit * (image.PixelCount() + file.size()))
            << "seed " << seed;
    }
}

// One-pixel runs each followed by a stretch of 0x80 bytes, rows starting inside the stretches and
// sharing them (or each with stretches of its own): stretches shorter and longer than a word of
// the search, around the 64 bytes that cost the most before, and longer than one entry of the
// decoder's index holds, in data small and large against the pixels, and cells wide enough that
// rows copy what earlier rows wrote. Every case decodes as read plainly, and the work per pixel
// and byte stays within the bound.
TEST(RunLength, MidStretchRowsDecodeAsReadPlainly) {
    struct Case {
        std::uint16_t width, height;
        std::uint32_t stretch, rowStep;
    };
    const Case cases[] = {{7, 5, 63, 1},    {200, 130, 63, 1}, {33, 40, 1, 1},   {50, 20, 8, 1},
                          {40, 30, 64, 40}, {100, 9, 200, 1},  {17, 17, 63, 17}, {3, 3, 200000, 1},
                          {2, 4, 70000, 2}, {600, 200, 8, 1},  {1500, 90, 12, 1}};
    for (const Case& c : cases) {
        const Bytes file =
            enc::MidStretchView(c.width, c.height, c.stretch + c.width, c.stretch, c.rowStep);
        TResourceState s;
        s.LoadViewBytes(file, false);
        const TViewCell cell = *s.SelectViewCell(0, 0);
        TCellImage image = s.NewCellImage(cell.Width, cell.Height);
        s.DecodeViewCell(cell, image);
        const TPlainCell plain = DecodePlainly(file, c.width, c.height, cell);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 ", stretch " + std::to_string(c.stretch);
        ASSERT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()), plain.Pixels) << name;
        EXPECT_EQ(image.MissingPixels, plain.Missing) << name;
        EXPECT_LE(image.DecodeSteps, kDecodeStepsPerUnit * (image.PixelCount() + file.size()))
            << name;
    }
}

// Rows of wide cells that reach the control and literal bytes an earlier row reached (one run or a
// few thousand further on), and rows one literal byte off from those, among rows starting anywhere:
// control streams of short runs between stretches of bytes that write nothing, literal streams
// that now and then run out. Each cell decodes as read plainly, within the work bound.
TEST(RunLength, RowsMeetingEarlierRowsDecodeAsReadPlainly) {
    static constexpr std::uint8_t kIdle[] = {0x80, 0x80, 0x00, 0xC0};
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
        const auto width = static_cast<std::uint16_t>(200 + random() % 300);
        const auto height = static_cast<std::uint16_t>(20 + random() % 80);
        Bytes file = enc::EncodeView(enc::TViewSpec{});
        const auto control = static_cast<std::uint32_t>(file.size());
        const std::uint32_t longest = seed % 3 == 0 ? 8 : 70;
        while (file.size() - control < 40000) {
            file.insert(file.end(), below(longest), kIdle[below(4)]);
            file.push_back(RandomControlByte(random));
        }
        const auto literal = static_cast<std::uint32_t>(file.size());
        const std::uint32_t literalBytes = seed % 4 == 0 ? 3000 : 60000;
        for (std::uint32_t i = 0; i < literalBytes; ++i)
            file.push_back(static_cast<std::uint8_t>(random()));
        const auto controlBytes = literal - control;
        // Where a row from (ctrl, lit) is after n more control bytes.
        auto advance = [&](std::uint32_t& ctrl, std::uint32_t& lit, std::uint32_t n) {
            for (; n > 0 && ctrl + 1 < controlBytes; --n) {
                const std::uint8_t c = file[control + ctrl++];
                lit += (c & 0x80) ? ((c & 0x40) ? 0 : 1) : c;
            }
        };
        std::vector<std::uint32_t> ctrls, lits;
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint32_t ctrl = below(controlBytes / 2), lit = below(4000);
            if (y > 0 && below(4) != 0) {
                const std::uint32_t earlier = below(y);
                ctrl = ctrls[earlier];
                lit = lits[earlier];
                advance(ctrl, lit, below(2) != 0 ? 1 + below(8) : below(3000));
                if (below(5) == 0) lit += 1;
            }
            ctrls.push_back(ctrl);
            lits.push_back(lit);
        }
        const auto table = static_cast<std::uint32_t>(file.size());
        for (const auto& column : {ctrls, lits})
            for (const std::uint32_t entry : column)
                for (int i = 0; i < 4; ++i)
                    file.push_back(static_cast<std::uint8_t>(entry >> 8 * i));
        TResourceState s;
        s.LoadViewBytes(file, false);
        TViewCell cell;
        cell.Width = width;
        cell.Height = height;
        cell.Transparent = 9;
        cell.Compression = 0x0A;
        cell.PixelsOffset = control;
        cell.LiteralOffset = literal;
        cell.RowTableOffset = table;
        TCellImage image = s.NewCellImage(width, height);
        s.DecodeViewCell(cell, image);
        const TPlainCell plain = DecodePlainly(file, width, height, cell);
        ASSERT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()), plain.Pixels)
            << "seed " << seed;
        EXPECT_EQ(image.MissingPixels, plain.Missing) << "seed " << seed;
        EXPECT_LE(image.DecodeSteps, kDecodeStepsPerUnit * (image.PixelCount() + file.size()))
            << "seed " << seed;
    }
}

// Rows that share one control stream of one-pixel runs, each run followed by 63 bytes that write
// nothing and take no literal byte, every row starting inside the first stretch at a literal
// offset of its own: no row reaches the stream positions of an earlier row, so none copies one,
// and every pixel costs a crossing and a run, the most work per pixel and byte of the patterns
// the tests build. With data small against the pixels (an entry per byte) and padded to megabytes
// (blocks, each crossing searching the rest of its block). Each decodes as read plainly, every
// pixel decoded, within the work bound.
TEST(RunLength, RowsThatCopyNoEarlierRowStayWithinTheWorkBound) {
    struct Case {
        std::uint16_t width, height;
        std::uint32_t padding;
    };
    for (const Case c : {Case{512, 1024, 0}, Case{300, 200, 1u << 20}, Case{256, 256, 6u << 20}}) {
        Bytes file = enc::EncodeView(enc::TViewSpec{});
        const auto control = static_cast<std::uint32_t>(file.size());
        for (std::uint32_t unit = 0; unit <= c.width; ++unit) {
            file.push_back(0x81);
            file.insert(file.end(), 63, 0xC0);
        }
        const auto literal = static_cast<std::uint32_t>(file.size());
        std::mt19937 random(c.width);
        for (std::uint32_t i = 0; i < std::uint32_t{c.width} + c.height; ++i)
            file.push_back(static_cast<std::uint8_t>(random()));
        const auto table = static_cast<std::uint32_t>(file.size());
        for (const bool literalColumn : {false, true})
            for (std::uint32_t y = 0; y < c.height; ++y)
                for (int i = 0; i < 4; ++i)
                    file.push_back(static_cast<std::uint8_t>((literalColumn ? y : 1) >> 8 * i));
        file.resize(file.size() + c.padding, 0);
        TResourceState s;
        s.LoadViewBytes(file, false);
        TViewCell cell;
        cell.Width = c.width;
        cell.Height = c.height;
        cell.Transparent = 9;
        cell.Compression = 0x0A;
        cell.PixelsOffset = control;
        cell.LiteralOffset = literal;
        cell.RowTableOffset = table;
        TCellImage image = s.NewCellImage(c.width, c.height);
        s.DecodeViewCell(cell, image);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 ", padding " + std::to_string(c.padding);
        const TPlainCell plain = DecodePlainly(file, c.width, c.height, cell);
        ASSERT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()), plain.Pixels) << name;
        EXPECT_EQ(image.MissingPixels, 0u) << name;
        EXPECT_GE(image.DecodeSteps, 2 * image.PixelCount()) << name << ": a row copied";
        EXPECT_LE(image.DecodeSteps, kDecodeStepsPerUnit * (image.PixelCount() + file.size()))
            << name;
    }
}

// Rows that all have to cross the same long run of bytes that write nothing: the work stays in
// proportion to the pixels and the data, not to rows x data.
TEST(RunLength, WorkBoundedWhenRowsShareIdleBytes) {
    struct Case {
        const char* rows;
        bool staggered;
    };
    for (const Case c : {Case{"every row at the same offset", false},
                         Case{"each row one byte further on", true}}) {
        const Bytes file = enc::IdleRowsView(std::size_t{1} << 20, c.staggered);
        TResourceState s;
        s.LoadViewBytes(file, false);
        const auto record = s.SelectViewCell(0, 0);
        TCellImage image = s.NewCellImage(record->Width, record->Height);
        s.DecodeViewCell(*record, image);
        EXPECT_EQ(image.PixelSpan().size(), 65535u) << c.rows;
        EXPECT_EQ(std::count(image.PixelSpan().begin(), image.PixelSpan().end(), 0), 65535)
            << c.rows;
        EXPECT_EQ(image.MissingPixels, 65535u) << c.rows; // every row ran out of data
        EXPECT_LE(image.DecodeSteps, 4 * (image.PixelCount() + file.size())) << c.rows;
    }
}

TEST(ViewCells, RawAndUndecodedCompressions) {
    enc::TViewSpec v;
    enc::TCellSpec other = CountingCell(3, 2, 0x01);
    v.Loops = {{0, 0, {CountingCell(3, 2), other}}};
    TResourceState s = LoadView(v);
    EXPECT_EQ(Decode(s, 0, 0), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Decode(s, 0, 1), Bytes(6, 0));
}

TEST(ViewCells, RawPixelsPastTheEndAreZero) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(3, 2)}}};
    enc::TBytes file = enc::EncodeView(v);
    TResourceState s;
    s.LoadViewBytes(file, false);
    auto cell = *s.SelectViewCell(0, 0);
    cell.PixelsOffset = static_cast<std::uint32_t>(file.size() - 2);
    TCellImage image = s.NewCellImage(3, 2);
    s.DecodeViewCell(cell, image);
    EXPECT_EQ(Bytes(image.PixelSpan().begin(), image.PixelSpan().end()),
              (Bytes{file[file.size() - 2], file[file.size() - 1], 0, 0, 0, 0}));
}

TEST(ViewCells, SelectionClampsAndReportsEmptyLoops) {
    enc::TViewSpec v;
    v.Loops = {{1, 2, {CountingCell(1, 1), CountingCell(2, 1)}}, {3, 4, {}}};
    TResourceState s = LoadView(v);
    EXPECT_EQ(s.SelectViewCell(0, 9)->Width, 2); // past the last cell: the last
    EXPECT_EQ(s.SelectViewCell(0, 0)->Width, 1);
    EXPECT_FALSE(s.SelectViewCell(1, 0)); // a loop without cells selects nothing
    EXPECT_FALSE(s.SelectViewCell(7, 0)); // past the last loop: the last, empty one
    EXPECT_EQ(s.ReadViewLoop(1).BaseLoop, 3);
    EXPECT_EQ(s.ReadViewLoop(1).Mirrored, 4);

    TResourceState none = LoadView(enc::TViewSpec{});
    EXPECT_EQ(none.LoopCount(), 0);
    EXPECT_FALSE(none.SelectViewCell(0, 0));
}

TEST(ViewCells, RecordsOutsideTheData) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(1, 1), CountingCell(1, 1)}}};
    const enc::TBytes file = enc::EncodeView(v);
    struct Case {
        std::size_t at;
        Bytes bytes;
        int cell;
        const char* error;
    };
    const Case cases[] = {
        {0, {0xFF, 0xFF}, 0, "Loop record lies outside the file data"}, // loop table offset
        {18 + 12, {0xFF, 0xFF, 0xFF, 0xFF}, 0, "Cell record lies outside the file data"},
        {13, {0xFF}, 1, "Cell record lies outside the file data"}, // cell 1 is 255 bytes on
    };
    for (const Case& c : cases) {
        enc::TBytes broken = file;
        std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + long(c.at));
        TResourceState s;
        s.LoadViewBytes(broken, false);
        try {
            s.SelectViewCell(0, c.cell);
            ADD_FAILURE() << c.error;
        } catch (const EResourceError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(ViewCells, TooLargeToShow) {
    try {
        TCellImage image(65535, 65535, kDefaultMaxCellPixels);
        FAIL();
    } catch (const EResourceError& e) {
        EXPECT_STREQ(e.what(), "Cell too large to show (65535 \u00d7 65535)");
    }
    EXPECT_NO_THROW(TCellImage(8192, 8192, kDefaultMaxCellPixels));
    EXPECT_THROW(TCellImage(11, 10, 100), EResourceError);
}

// 255 loops of 255 cells, all pointing at the same bytes: every cell decodes from them.
TEST(ViewCells, ManyLoopsSharingOneCell) {
    enc::TViewSpec v;
    v.LoopRecordSize = 0; // every loop record is the same one
    v.CellRecordSize = 0; // and every cell record
    enc::TLoopSpec loop{0, 0, {CountingCell(4, 4, 0x0A)}};
    v.Loops = {loop};
    enc::TBytes file = enc::EncodeView(v);
    file[2] = 255;
    file[18 + 2] = 255;
    TResourceState s;
    s.LoadViewBytes(file, false);
    const Bytes first = Decode(s, 0, 0);
    EXPECT_EQ(first, loop.Cells[0].Pixels);
    EXPECT_EQ(Decode(s, 254, 254), first);
}

namespace {

Bytes Counting(int from, int count) {
    Bytes b;
    for (int i = 0; i < count; ++i)
        b.push_back(static_cast<std::uint8_t>(from + i));
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

} // namespace

// With plenty of data after the streams the decoder stores whole blocks past each run's pixels;
// what those blocks carry along must never show. 200 bytes of 0xEE follow every literal stream.
TEST(RunLength, ControlBytesWithDataAfterTheStreams) {
    struct Case {
        const char* rule;
        std::uint16_t width, height;
        Bytes control, literal, expected;
    };
    const Case cases[] = {
        {"0x83 repeats one literal byte", 3, 1, {0x83}, {7}, {7, 7, 7}},
        {"0xC3 takes no literal byte", 4, 1, {0xC3, 0x01}, {5}, {9, 9, 9, 5}},
        {"0x80 takes a literal byte, writes nothing", 2, 1, {0x80, 0x82}, {5, 6}, {6, 6}},
        {"0x00 and 0xC0 take nothing", 2, 1, {0x00, 0xC0, 0x02}, {1, 2}, {1, 2}},
        {"bit 6 with bit 7 clear is part of a literal count",
         68,
         1,
         {0x43, 0x81},
         Join({Counting(1, 67), {100}}),
         Join({Counting(1, 67), {100}})},
        {"the longest literal and colour runs",
         190,
         1,
         {0x7F, 0xBF},
         Join({Counting(1, 127), {200}}),
         Join({Counting(1, 127), Bytes(63, 200)})},
        {"runs of 33, one pixel past a block",
         66,
         1,
         {0xA1, 0x21},
         Join({{4}, Counting(1, 33)}),
         Join({Bytes(33, 4), Counting(1, 33)})},
        {"a long run cut at the width; the next row continues both streams",
         5,
         2,
         {0x7F, 0xC5},
         Counting(1, 127),
         {1, 2, 3, 4, 5, 9, 9, 9, 9, 9}},
        {"the last row's long run is cut too", 1, 2, {0x01, 0x7F}, Counting(1, 128), {1, 2}},
    };
    for (const Case& c : cases) {
        TResourceState s =
            LoadView(StreamView(c.width, c.height, c.control, Join({c.literal, Bytes(200, 0xEE)})));
        EXPECT_EQ(Decode(s), c.expected) << c.rule;
    }
}

// Cells of random literal, colour and transparent runs, short and long, with and without row
// tables, decode to their pixels. Their literal streams end near the end of the data, so each
// cell is also decoded where the streams leave no room for whole blocks.
TEST(RunLength, RandomRunsDecodeToTheirPixels) {
    std::uint32_t seed = 1;
    for (double meanRun : {2.0, 12.0, 40.0, 100.0}) {
        for (const int width : {1, 7, 64, 333}) {
            for (bool rowTable : {false, true}) {
                const enc::TCellSpec cell = enc::RandomRunLengthCell(
                    static_cast<std::uint16_t>(width), 9, meanRun, rowTable, seed++);
                enc::TViewSpec v;
                v.Loops = {{0, 0, {cell}}};
                TResourceState s = LoadView(v);
                EXPECT_EQ(Decode(s), cell.Pixels)
                    << "mean run " << meanRun << ", width " << width << ", table " << rowTable;
            }
        }
    }
}
