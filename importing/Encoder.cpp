#include "importing/Encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace enc {

namespace {

void Put8(TBytes& b, std::size_t at, std::uint8_t v) {
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = v;
}
void Put16(TBytes& b, std::size_t at, std::uint16_t v) {
    Put8(b, at, static_cast<std::uint8_t>(v));
    Put8(b, at + 1, static_cast<std::uint8_t>(v >> 8));
}
void Put32(TBytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
std::uint32_t Get32(const TBytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 |
           std::uint32_t{b.at(at + 2)} << 16 | std::uint32_t{b.at(at + 3)} << 24;
}
std::uint32_t Append(TBytes& b, const TBytes& data) {
    const auto at = static_cast<std::uint32_t>(b.size());
    b.insert(b.end(), data.begin(), data.end());
    return at;
}

bool IsRunLength(std::uint8_t compression) {
    return compression == 0x0A || compression == 0x8A;
}

// Steps in a row: kRamp[x] is x and kRamp[kDown + x] is -x, over the reach of a stretch and
// the block after it.
constexpr int kDown = 256;
constexpr std::array<std::int8_t, 2 * kDown> kRamp = [] {
    std::array<std::int8_t, 2 * kDown> ramp{};
    for (int x = 0; x < kDown; ++x) {
        ramp[static_cast<std::size_t>(x)] = static_cast<std::int8_t>(x);
        ramp[static_cast<std::size_t>(kDown + x)] = static_cast<std::int8_t>(-x);
    }
    return ramp;
}();

// The shortest encoding of one row, found by dynamic programming over its prefixes. Bytes[i] is
// the fewest control plus literal bytes that write the first i pixels; the last step of such an
// encoding is either a literal copy of 1 to 127 bytes, costing 1 + its length, or a run of 1 to
// 63 pixels of one colour, costing 2 (control and colour byte) or 1 for the transparent colour.
// Bytes never falls as i grows (dropping a row's last pixel never lengthens its encoding), so the
// best run ending at i starts as far back as the equal pixels and the limit of 63 allow: where
// the equal pixels start, or 63 back where there are more. The best encoding that ends in a
// literal copy is carried along with its copy's length: it either extends the one before by a
// byte or starts a copy after the best encoding of i - 1. Of two such, the cheaper wins and, at
// equal cost, the shorter copy, which can grow further; a cheaper one with a copy too long to
// grow is never worse than a dearer one, since ending its copy costs one byte. At equal cost a
// run wins over a copy.
//
// Most pixels need no choice: after one pixel taken through it, a settled stretch usually
// follows (see Decide), which is filled in whole. Each turn of the loop takes one pixel and the
// stretch after it without a branch on the pixels, so that a row of short runs costs about a
// turn per run and no mispredicted jump; the stretches are found in bit masks of the row.
class TRowEncoder {
  public:
    void Encode(const std::uint8_t* row, int width, std::uint8_t transparent,
                TRunLengthStreams& s) {
        if (width <= 0) return;
        Prepare(row, width, transparent);
        Decide(width, transparent);
        Emit(width, transparent, s);
    }

  private:
    // Blocks of this many entries are read and written whole; the tables have room for a block
    // past either end, and what a block writes past what it needs is written again before it is
    // read.
    static constexpr int kBlock = 64;

    // The row with a block of room on either side, its pixel before the first unlike the first;
    // the masks of its pixels; a best encoding's cost and last step for every prefix; the streams
    // of the row, written from the end.
    void Prepare(const std::uint8_t* row, int width, std::uint8_t transparent) {
        const auto n = static_cast<std::size_t>(width);
        if (Pixels.size() < n + 2 * kBlock) {
            Pixels.resize(n + 2 * kBlock);
            RunStops.resize(n / 8 + 16);
            CopyStops.resize(n / 8 + 16);
            Bytes.resize(n + 1 + 2 * kBlock);
            Step.resize(n + 1 + 2 * kBlock);
            Control.resize(n);
            Literal.resize(n + kBlock);
        }
        std::memcpy(Pixels.data() + kBlock, row, n);
        Pixels[kBlock - 1] = static_cast<std::uint8_t>(row[0] ^ 1);
        Mark(width, transparent);
    }

    // Two masks of the row's pixels, bit j in bit j % 8 of byte j / 8. Run stops: bit j is set
    // where pixel j differs from pixel j - 1 (it ends a run). Copy stops: bit j is set where
    // pixel j equals pixel j - 1 or is the transparent colour (it ends a settled copy). Both
    // have bit width set, the row's end; bits past it are left as they come.
    void Mark(int width, std::uint8_t transparent) {
        const std::uint8_t* px = Pixels.data() + kBlock;
        for (int j = 0; j < width; j += 16) {
            const std::uint8_t* p = px + j;
            std::uint16_t equal = 0, stop = 0;
#if defined(__SSE2__)
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            const __m128i e = _mm_cmpeq_epi8(a, b);
            const __m128i c = _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(transparent)));
            equal = static_cast<std::uint16_t>(_mm_movemask_epi8(e));
            stop = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(e, c)));
#else
            for (int k = 0; k < 16; ++k) {
                const bool e = p[k] == p[k - 1];
                equal = static_cast<std::uint16_t>(equal | (e ? 1 : 0) << k);
                stop = static_cast<std::uint16_t>(stop | (e || p[k] == transparent ? 1 : 0) << k);
            }
#endif
            const auto at = static_cast<std::size_t>(j / 8);
            const auto runStop = static_cast<std::uint16_t>(~equal);
            std::memcpy(RunStops.data() + at, &runStop, 2);
            std::memcpy(CopyStops.data() + at, &stop, 2);
        }
        const auto end = static_cast<std::size_t>(width / 8);
        const auto bit = static_cast<std::uint8_t>(1 << width % 8);
        RunStops[end] |= bit;
        CopyStops[end] |= bit;
    }

    // The bits of a mask from bit i on, as far as one load reaches: bit 56 is set in their
    // stead.
    static std::uint64_t Stops(const std::uint8_t* mask, int i) {
        const auto at = static_cast<unsigned>(i);
        std::uint64_t bits;
        std::memcpy(&bits, mask + at / 8, sizeof bits);
        return bits >> at % 8 | std::uint64_t{1} << 56;
    }

    // Fills Bytes and Step. After the choice at a pixel, two stretches are settled pixel after
    // pixel. Within a run of one colour whose best encoding at that pixel is a run: every
    // further pixel of the colour (up to 63 in all) lengthens the run at the same cost, while a
    // copy ending there costs more (a copy that cost what the run did grows by a byte for one
    // more pixel; after that copies start afresh, two bytes dearer). Within a copy that is the
    // best encoding, or that costs what the run chosen costs where the next pixel starts another
    // run: every further pixel that differs from the one before and is not the transparent
    // colour lengthens the copy by a byte (up to 127), while a run of it would cost two. Steps
    // are filled in over such a stretch; its costs are needed only where a run of more than 63
    // reads them (a run whose stretch ends past 56 pixels), and at its end.
    void Decide(int width, std::uint8_t transparent) {
        const std::uint8_t* px = Pixels.data() + kBlock;
        const std::uint8_t* runStops = RunStops.data();
        const std::uint8_t* copyStops = CopyStops.data();
        int* bytes = Bytes.data() + kBlock; // bytes[i - 63] lies in the table for every i
        std::int8_t* step = Step.data();
        int last = 0;     // bytes[i - 1]
        int spare = 2;    // what the best encoding ending in a copy costs more than last
        int length = 0;   // that copy's length
        int equal = 0;    // pixels equal to px[i - 1] ending there
        int runStart = 0; // bytes[i - equal], before the equal pixels
        bytes[0] = 0;
        for (int i = 1; i <= width;) {
            const int same = px[i - 1] == px[i - 2];
            equal = equal * same + 1;
            runStart = same ? runStart : last;
            const int grow = (spare | (length + 1) >> 7) == 0; // and the copy can grow
            const int copyBytes = last + 2 - grow;
            length = length * grow + 1;
            const int runBytes = (equal > 63 ? bytes[i - 63] : runStart) + 2 -
                                 static_cast<int>(px[i - 1] == transparent);
            const int isRun = runBytes <= copyBytes;
            last = std::min(runBytes, copyBytes);
            spare = copyBytes - last;
            bytes[i] = last;
            const int run = std::min(equal, 63);
            step[i] = static_cast<std::int8_t>(Pick(isRun, run, -length)); // negative: a copy

            // The settled stretch from pixel i on: n more pixels. Where it is longer than a
            // turn takes, the next turn goes on with it. Both kinds are measured before the
            // choice is known, to keep their loads off the path from one turn to the next.
            const int followRun = isRun & (equal < 63);
            const std::uint64_t runEnds = Stops(runStops, i);
            const int runs = std::min(std::countr_zero(runEnds), 63 - equal) * followRun;
            // A copy stretch: after a copy, or after a run that costs what the copy does
            // where the next pixel starts another run.
            const int copying = (spare == 0) & (static_cast<int>(runEnds & 1) | (1 - followRun));
            const int copies =
                std::min(std::countr_zero(Stops(copyStops, i)), 127 - length) * copying;
            const int n = runs + copies;
            Fill(step + i + 1, kRamp.data() + Pick(copying, kDown + length, run) + 1);
            // After a run stretch of one pixel a copy that cost as much as the run grows by a
            // byte; after more, copies start afresh.
            const int ran = runs > 0;
            const int grew = (runs == 1) & ((spare | (length + 1) >> 7) == 0);
            spare += ran * (2 - grew - spare);
            length = length * (1 - ran + grew) + ran + copies;
            equal = Pick(copies > 0, 1, equal + runs);
            last += copies;
            runStart = copies > 0 ? last - 1 : runStart;
            if (equal > 56) std::fill_n(bytes + i + 1, n, last); // the run may go past 63
            i += n;
            bytes[i] = last;
            ++i;
        }
    }

    // a where flag is 1, b where it is 0, without a jump: the flags here follow the pixels,
    // which no branch predictor foresees.
    static int Pick(int flag, int a, int b) {
        return b ^ ((a ^ b) & -flag);
    }

    // Copies the steps of a stretch from a ramp: a block, more than a turn's stretch.
    static void Fill(std::int8_t* to, const std::int8_t* ramp) {
        std::memcpy(to, ramp, kBlock);
    }

    // Follows the steps back from the row's end, writing the streams from their ends. Each step
    // writes a control byte and copies the block of pixels before its end, of which its literal
    // bytes are the last 0 (a transparent run), 1 (a colour run: its colour) or n (a copy).
    void Emit(int width, std::uint8_t transparent, TRunLengthStreams& s) {
        const std::uint8_t* px = Pixels.data() + kBlock;
        const std::int8_t* step = Step.data();
        std::uint8_t* const controlEnd = Control.data() + width;
        std::uint8_t* const literalEnd = Literal.data() + kBlock + width;
        std::uint8_t* control = controlEnd;
        std::uint8_t* literal = literalEnd;
        for (int i = width; i > 0;) {
            const int copy = step[i] >> 7; // all ones for a copy
            const int n = (step[i] ^ copy) - copy;
            const int clear = -static_cast<int>(px[i - 1] == transparent);
            *--control = static_cast<std::uint8_t>(n | (~copy & (0x80 | (clear & 0x40))));
            const int bytes = (n & copy) | (~copy & ~clear & 1);
            int k = 0;
            do {
                std::memcpy(literal - k - kBlock, px + i - k - kBlock, kBlock);
                k += kBlock;
            } while (k < bytes);
            literal -= bytes;
            i -= n;
        }
        s.Control.insert(s.Control.end(), control, controlEnd);
        s.Literal.insert(s.Literal.end(), literal, literalEnd);
    }

    TBytes Pixels, Control, Literal;
    TBytes RunStops, CopyStops;
    std::vector<int> Bytes;
    std::vector<std::int8_t> Step;
};

// Writes a cell's pixel data after the tables and fills offsets A, B, C of its record.
void WriteCellData(TBytes& out, std::size_t record, const TCellSpec& cell) {
    if (!IsRunLength(cell.Compression)) {
        Put32(out, record + 24, Append(out, cell.Pixels));
        return;
    }
    const TRunLengthStreams s =
        cell.Streams ? *cell.Streams
                     : EncodeRunLength(cell.Pixels, cell.Width, cell.Height, cell.Transparent);
    Put32(out, record + 24, Append(out, s.Control));
    Put32(out, record + 28, Append(out, s.Literal));
    if (!cell.RowTable) {
        Put32(out, record + 32, 0);
        return;
    }
    TBytes table;
    for (std::uint32_t v : s.RowControl)
        Put32(table, table.size(), v);
    for (std::uint32_t v : s.RowLiteral)
        Put32(table, table.size(), v);
    Put32(out, record + 32, Append(out, table));
}

void WriteCellFields(TBytes& out, std::size_t at, const TCellSpec& c, bool picture) {
    Put16(out, at, c.Width);
    Put16(out, at + 2, c.Height);
    Put8(out, at + 8, c.Transparent);
    Put8(out, at + 9, c.Compression);
    Put16(out, at + (picture ? 38 : 4), c.XShift);
    Put16(out, at + (picture ? 40 : 6), c.YShift);
}

TBytes PaletteOrEmpty(const std::optional<TPaletteBlock>& block) {
    if (block) return EncodePaletteBlock(*block);
    TPaletteBlock none;
    none.SkipWords = 0;
    return EncodePaletteBlock(none);
}

// Lengths of one row's runs, drawn uniformly from [lo, hi], the last one cut at the row's end.
std::vector<int> RandomRowRuns(std::mt19937& random, int width, int lo, int hi) {
    std::uniform_int_distribution<int> length(lo, hi);
    std::vector<int> runs;
    for (int x = 0; x < width;) {
        const int n = std::min(length(random), width - x);
        runs.push_back(n);
        x += n;
    }
    return runs;
}

// Appends a run of n pixels to row and to the streams: a literal run when n is longer than a
// colour run can be, else a literal, colour or transparent run at random.
void AppendRandomRun(std::mt19937& random, int n, std::uint8_t transparent, std::uint8_t* row,
                     TRunLengthStreams& s) {
    enum { kLiteral, kColour, kTransparent };
    std::uniform_int_distribution<int> byte(0, 255);
    const int kind = n > 63 ? kLiteral : std::uniform_int_distribution<int>(0, 2)(random);
    if (kind == kLiteral) {
        s.Control.push_back(static_cast<std::uint8_t>(n));
        for (int i = 0; i < n; ++i) {
            row[i] = static_cast<std::uint8_t>(byte(random));
            s.Literal.push_back(row[i]);
        }
        return;
    }
    const std::uint8_t colour =
        kind == kColour ? static_cast<std::uint8_t>(byte(random)) : transparent;
    s.Control.push_back(static_cast<std::uint8_t>((kind == kColour ? 0x80 : 0xC0) | n));
    if (kind == kColour) s.Literal.push_back(colour);
    std::fill_n(row, n, colour);
}

} // namespace

TRunLengthStreams EncodeRunLength(const TBytes& pixels, int width, int height,
                                  std::uint8_t transparent) {
    if (pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("EncodeRunLength: too few pixels");
    TRunLengthStreams s;
    s.Control.reserve(pixels.size() / 8);
    s.Literal.reserve(pixels.size() / 2);
    TRowEncoder encoder;
    for (int y = 0; y < height; ++y) {
        s.RowControl.push_back(static_cast<std::uint32_t>(s.Control.size()));
        s.RowLiteral.push_back(static_cast<std::uint32_t>(s.Literal.size()));
        encoder.Encode(pixels.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                       width, transparent, s);
    }
    return s;
}

TCellSpec RandomRunLengthCell(std::uint16_t width, std::uint16_t height, double meanRun,
                              bool rowTable, std::uint32_t seed) {
    if (width == 0 || !(meanRun >= 1))
        throw std::invalid_argument("RandomRunLengthCell: no width or a mean run below 1");
    // Cutting each row's last run leaves about half a run more per row than width / length, so
    // the lengths are drawn around a centre raised to make up for it.
    const double runsPerRow = std::max(1.0, width / meanRun - 0.5);
    const double centre = width / runsPerRow;
    const int lo = std::clamp(static_cast<int>(std::lround(centre / 2)), 1, 127);
    const int hi = std::clamp(static_cast<int>(std::lround(centre * 3 / 2)), lo, 127);

    std::mt19937 random(seed);
    TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Transparent = static_cast<std::uint8_t>(random());
    cell.Compression = 0x0A;
    cell.RowTable = rowTable;
    cell.Pixels.resize(std::size_t{width} * height);
    TRunLengthStreams s;
    std::uint8_t* row = cell.Pixels.data();
    for (int y = 0; y < height; ++y) {
        s.RowControl.push_back(static_cast<std::uint32_t>(s.Control.size()));
        s.RowLiteral.push_back(static_cast<std::uint32_t>(s.Literal.size()));
        for (int n : RandomRowRuns(random, width, lo, hi)) {
            AppendRandomRun(random, n, cell.Transparent, row, s);
            row += n;
        }
    }
    cell.Streams = std::move(s);
    return cell;
}

TPaletteBlock PaletteBlock(std::uint16_t first, std::vector<TColour> colours) {
    TPaletteBlock block;
    block.First = first;
    block.Colours = std::move(colours);
    return block;
}

TBytes EncodePaletteBlock(const TPaletteBlock& block) {
    TBytes b(11, 0);
    b[10] = block.SkipWords;
    if (block.SkipWords == 0) return b;
    const std::size_t h = 11 + 2 * std::size_t{block.SkipWords};
    Put16(b, h + 12, block.First);
    Put16(b, h + 16, block.Count.value_or(static_cast<std::uint16_t>(block.Colours.size())));
    Put8(b, h + 18, block.DefaultFlag);
    Put8(b, h + 19, block.FourByte ? 0 : (block.Format ? block.Format : 1));
    Put32(b, h + 20, 0);
    for (const TColour& c : block.Colours) {
        if (block.FourByte) b.push_back(c.Flag);
        b.insert(b.end(), {c.Red, c.Green, c.Blue});
    }
    return b;
}

TBytes EncodeView(const TViewSpec& view) {
    constexpr std::size_t kLoopTable = 18;
    TBytes out(kLoopTable, 0);
    Put16(out, 0, kLoopTable - 2);
    Put8(out, 2, static_cast<std::uint8_t>(view.Loops.size()));
    Put8(out, 12, view.LoopRecordSize);
    Put8(out, 13, view.CellRecordSize);
    Put16(out, 14, view.MaxWidth);
    Put16(out, 16, view.MaxHeight);

    // Loop records, then each loop's cell table, then the cells' data.
    std::vector<std::size_t> tables;
    std::size_t end = kLoopTable + view.Loops.size() * view.LoopRecordSize;
    end = std::max(end, kLoopTable + (view.Loops.empty() ? 0 : 16));
    for (const TLoopSpec& loop : view.Loops) {
        tables.push_back(end);
        end += loop.Cells.size() * view.CellRecordSize + (loop.Cells.empty() ? 0 : 36);
    }
    out.resize(std::max(out.size(), end), 0);
    for (std::size_t l = 0; l < view.Loops.size(); ++l) {
        const TLoopSpec& loop = view.Loops[l];
        const std::size_t at = kLoopTable + l * view.LoopRecordSize;
        Put8(out, at, loop.BaseLoop);
        Put8(out, at + 1, loop.Mirrored);
        Put8(out, at + 2, static_cast<std::uint8_t>(loop.Cells.size()));
        Put32(out, at + 12, static_cast<std::uint32_t>(tables[l]));
        for (std::size_t c = 0; c < loop.Cells.size(); ++c)
            WriteCellFields(out, tables[l] + c * view.CellRecordSize, loop.Cells[c], false);
    }
    for (std::size_t l = 0; l < view.Loops.size(); ++l)
        for (std::size_t c = 0; c < view.Loops[l].Cells.size(); ++c)
            WriteCellData(out, tables[l] + c * view.CellRecordSize, view.Loops[l].Cells[c]);
    Put32(out, 8, Append(out, PaletteOrEmpty(view.Palette)));
    return out;
}

TBytes IdleRowsView(std::size_t fileBytes, bool staggered, std::uint16_t rows) {
    TCellSpec cell;
    cell.Width = 1;
    cell.Height = rows;
    cell.Compression = 0x0A;
    cell.RowTable = true;
    cell.Streams = TRunLengthStreams{
        {}, {}, std::vector<std::uint32_t>(rows, 0), std::vector<std::uint32_t>(rows, 0)};
    TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    // The rows start in the zeros that pad the encoded view (the row table's own zeros come
    // before the palette block, whose bytes would end the run).
    TBytes out = EncodeView(view);
    constexpr std::size_t kCellRecord = 18 + 16;
    const std::uint32_t control = Get32(out, kCellRecord + 24);
    const std::uint32_t table = Get32(out, kCellRecord + 32);
    const auto padding = static_cast<std::uint32_t>(out.size()) - control;
    for (std::uint32_t y = 0; y < rows; ++y)
        Put32(out, table + 4 * y, padding + (staggered ? y : 0));
    out.resize(std::max(out.size(), fileBytes), 0);
    return out;
}

TCellSpec MidStretchCell(std::uint16_t width, std::uint16_t height, std::uint32_t seed,
                         std::uint32_t stretch, std::uint32_t rowStep) {
    const std::uint32_t unit = stretch + 1; // a run and the stretch after it
    const std::uint32_t units = (height > 0 ? height - 1u : 0u) * rowStep + width + 2;
    TRunLengthStreams s;
    for (std::uint32_t u = 0; u < units; ++u) {
        s.Control.push_back(0x81);
        s.Control.insert(s.Control.end(), stretch, 0x80);
    }
    std::mt19937 random(seed);
    s.Literal.resize(std::size_t{units} * unit);
    for (auto& b : s.Literal)
        b = static_cast<std::uint8_t>(random());
    for (std::uint32_t y = 0; y < height; ++y) {
        s.RowControl.push_back(y * rowStep * unit + 1 + y % stretch);
        s.RowLiteral.push_back(y * rowStep * unit);
    }
    TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Compression = 0x0A;
    cell.RowTable = true;
    cell.Streams = std::move(s);
    return cell;
}

TBytes MidStretchView(std::uint16_t width, std::uint16_t height, std::uint32_t seed,
                      std::uint32_t stretch, std::uint32_t rowStep) {
    TViewSpec view;
    view.Loops = {{0, 0, {MidStretchCell(width, height, seed, stretch, rowStep)}}};
    return EncodeView(view);
}

TBytes EncodePicture(const TPictureSpec& picture) {
    constexpr std::size_t kCellTable = 14;
    TBytes out(kCellTable, 0);
    Put16(out, 0, kCellTable);
    Put16(out, 2, static_cast<std::uint16_t>(picture.Cells.size()));
    Put16(out, 4, picture.CellRecordSize);
    Put16(out, 10, picture.MaxWidth);
    Put16(out, 12, picture.MaxHeight);
    const std::size_t n = picture.Cells.size();
    out.resize(kCellTable + n * picture.CellRecordSize + (n ? 42 : 0), 0);
    for (std::size_t c = 0; c < n; ++c)
        WriteCellFields(out, kCellTable + c * picture.CellRecordSize, picture.Cells[c], true);
    for (std::size_t c = 0; c < n; ++c) {
        TCellSpec raw = picture.Cells[c];
        raw.Compression = 0; // picture cells are always stored raw
        WriteCellData(out, kCellTable + c * picture.CellRecordSize, raw);
    }
    Put32(out, 6, Append(out, PaletteOrEmpty(picture.Palette)));
    return out;
}

TBytes EncodePalFile(std::uint8_t first, const std::vector<TColour>& colours, bool threeByte,
                     std::uint8_t defaultFlag, std::optional<std::uint16_t> count) {
    TBytes b(37, 0);
    b[25] = first;
    Put16(b, 29, count.value_or(static_cast<std::uint16_t>(colours.size())));
    b[31] = defaultFlag;
    b[32] = threeByte ? 1 : 0;
    for (const TColour& c : colours) {
        if (!threeByte) b.push_back(c.Flag);
        b.insert(b.end(), {c.Red, c.Green, c.Blue});
    }
    return b;
}

TBytes StandalonePicture(const TBytes& data) {
    TBytes b(4, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TBytes StandaloneView(const TBytes& data, std::int8_t prefixAdjust) {
    const int size = 26 + prefixAdjust;
    if (size < 4) throw std::invalid_argument("StandaloneView: prefix without byte 3");
    TBytes b(static_cast<std::size_t>(size), 0);
    b[3] = static_cast<std::uint8_t>(prefixAdjust);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

void WriteFile(const std::string& name, const TBytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

} // namespace enc
