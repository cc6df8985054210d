// The run-length decoder. Its speed is measured by BM_DecodeRle in bench/DecodeBench.cpp against
// memcpy of the same bytes (bench/goals gives the bounds); change it with that benchmark at hand.

#include "resources/RunLength.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

namespace res {

void CopyRawPixels(const TDataReader& data, TOffset offset, TCellImage& image) {
    const std::size_t total = image.PixelCount();
    const auto bytes = data.Available(offset, total);
    if (!bytes.empty()) std::memcpy(image.Pixels.get(), bytes.data(), bytes.size());
    std::memset(image.Pixels.get() + bytes.size(), 0, total - bytes.size());
    image.MissingPixels = total - bytes.size();
    image.DecodeSteps = 1;
}

namespace {

// What one run of the fast loop may read from the literal stream and store from its start: the
// longest run is a literal run of 127 (a colour run is at most 63).
constexpr std::size_t kRunSpan = 128;
// A run that starts at the last pixel of the last row stores into the slack after it.
static_assert(TCellImage::kCellSlack >= kRunSpan);

// Sixteen bytes as two words, kept in one vector register where the machine has them.
using TBlock [[gnu::vector_size(16)]] = std::uint64_t;
using TBlockBytes = std::array<std::uint8_t, sizeof(TBlock)>;

TBlock LoadBlock(const std::uint8_t* p) {
    TBlock block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// What the fast loop needs of a control byte, looked up rather than taken apart bit by bit.
// Aligned to 32 bytes so that each entry (19 bytes of fields) lies within one half of a 64-byte
// cache line: a lookup never touches two lines.
struct alignas(32) TRunCode {
    TBlockBytes Keep;             // all ones for a literal run, whose bytes are kept; else 0
    std::uint8_t Length;          // pixels of the run
    std::uint8_t Taken;           // literal bytes the run takes
    std::uint8_t TransparentMask; // all ones when the run's colour is the transparent colour
};

constexpr std::array<TRunCode, 256> kRunCodes = [] {
    std::array<TRunCode, 256> codes{};
    for (unsigned c = 0; c < 256; ++c) {
        const bool colourRun = (c & 0x80) != 0;
        const bool transparentRun = colourRun && (c & 0x40) != 0;
        TRunCode& code = codes[c];
        code.Keep.fill(colourRun ? 0x00 : 0xFF);
        code.Length = static_cast<std::uint8_t>(colourRun ? c & 0x3F : c);
        code.Taken = static_cast<std::uint8_t>(colourRun ? !transparentRun : c);
        code.TransparentMask = transparentRun ? 0xFF : 0x00;
    }
    return codes;
}();

// Each colour repeated over a block.
constexpr std::array<TBlockBytes, 256> kSplats = [] {
    std::array<TBlockBytes, 256> splats{};
    for (unsigned c = 0; c < 256; ++c)
        splats[c].fill(static_cast<std::uint8_t>(c));
    return splats;
}();

// Stores the 32 bytes at src to out where keep is all ones, fill where it is 0. Plain bitwise
// arithmetic, so that the choice between a literal and a colour run is no branch.
void StoreBlend32(std::uint8_t* out, const std::uint8_t* src, TBlock keep, TBlock fill) {
    for (std::size_t i = 0; i < 32; i += sizeof(TBlock)) {
        const TBlock block = (LoadBlock(src + i) & keep) | fill;
        std::memcpy(out + i, &block, sizeof block);
    }
}

// Whether control byte c writes no pixel: a literal or colour run of length 0 (0x00, 0x80, 0xC0).
bool WritesNothing(std::uint8_t c) {
    return kRunCodes[c].Length == 0;
}

// Decodes runs from out on, up to end or until count control bytes are used, and returns where
// it stopped. The caller makes sure that the literal bytes of count runs are there: every run
// reads at most kRunSpan of them. Every run takes the same steps whatever its kind, so that a
// random mix of short runs costs no mispredicted branches: 32 bytes are stored, the literal bytes
// for a literal run and the run's colour for a colour run; only runs longer than 32 pixels store
// 96 bytes more. The stores reach at most 127 bytes past the run's start, into the slack after
// the row (or into the next row, which is written after this one). A control byte that writes
// nothing stops the batch before it: those are crossed a stretch at a time by the caller.
std::uint8_t* DecodeRunBatch(const std::uint8_t*& ctrl, std::size_t count, const std::uint8_t*& lit,
                             std::uint8_t transparent, std::uint8_t* out, const std::uint8_t* end) {
    const std::uint8_t* const ctrlEnd = ctrl + count;
    const std::uint8_t* src = lit;
    const std::uint8_t* c = ctrl;
    while (out < end && c < ctrlEnd) {
        const TRunCode& code = kRunCodes[*c];
        if (code.Length == 0) break;
        ++c;
        const auto colour = static_cast<std::uint8_t>((src[0] & ~code.TransparentMask) |
                                                      (transparent & code.TransparentMask));
        const TBlock keep = LoadBlock(code.Keep.data());
        const TBlock fill = LoadBlock(kSplats[colour].data()) & ~keep;
        StoreBlend32(out, src, keep, fill);
        if (code.Length > 32) {
            for (std::size_t at = 32; at < kRunSpan; at += 32)
                StoreBlend32(out + at, src + at, keep, fill);
        }
        src += code.Taken;
        out += code.Length;
    }
    ctrl = c;
    lit = src;
    return out;
}

// A stretch of control bytes that write nothing: where it ends (at a byte that writes, or at the
// end of the data) and how many literal bytes its 0x80 bytes take.
struct TIdleStretch {
    TOffset End = 0;
    TOffset Taken = 0;
};

// How many of the eight bytes of word write nothing, when all of them do (else none): a byte
// writes nothing when its low six bits are 0 and it is not 0x40. Also adds the 0x80 bytes among
// them to taken.
std::optional<TOffset> IdleWord(std::uint64_t word, TOffset& taken) {
    constexpr std::uint64_t kLow6 = 0x3F3F3F3F3F3F3F3Full, kOnes = 0x0101010101010101ull;
    if ((word & kLow6) != 0) return std::nullopt;
    const std::uint64_t bit6 = word >> 6 & kOnes, bit7 = word >> 7 & kOnes;
    if ((bit6 & ~bit7) != 0) return std::nullopt; // a 0x40, a literal run of 64
    if (const std::uint64_t hex80 = bit7 & ~bit6; hex80 != 0)
        taken += static_cast<TOffset>(std::popcount(hex80));
    return 8;
}

// Finds where stretches of control bytes that write nothing end, so that a row crosses each in
// one step. Without a row offset table every control byte is used once, and a stretch is simply
// searched. With one, rows may start anywhere in the same bytes, and searching each stretch anew
// in every row would cost rows x bytes: the stretches that rows start in are then found first,
// together, from the highest start down, each search ending where the one above it began; a
// stretch that a row enters after a run is kept once it is longer than kKeptStretch, so that a
// shorter one costs at most kKeptStretch steps per pixel of the run before it. What is kept is at
// most one entry per row and one per kKeptStretch bytes of data.
class TIdleStretches {
  public:
    static constexpr TOffset kKeptStretch = 64;

    TIdleStretches(const TDataReader& data, const TViewCell& cell, std::int32_t height,
                   std::uint64_t& steps)
        : Data(data), Cell(cell), Height(height), Steps(steps) {}

    // The stretch that starts at offset at, whose control byte writes nothing.
    TIdleStretch From(TOffset at) {
        if (!Shared()) return Search(at, Data.Size(), nullptr);
        if (!RowStartsFound) FindRowStarts();
        // RowStarts is in descending order: below is the first start at or below at.
        const auto below = std::lower_bound(RowStarts.begin(), RowStarts.end(), at,
                                            [](const TStart& s, TOffset v) { return s.first > v; });
        if (below != RowStarts.end() && below->first == at) return below->second;
        if (const auto kept = AfterRuns.find(at); kept != AfterRuns.end()) return kept->second;
        const bool top = below == RowStarts.begin();
        const TIdleStretch stretch = Search(at, top ? Data.Size() : std::prev(below)->first,
                                            top ? nullptr : &std::prev(below)->second);
        if (stretch.End - at >= kKeptStretch) AfterRuns.emplace(at, stretch);
        return stretch;
    }

    // The same for the start of row y, whose control byte writes nothing: found with the others
    // the first time, then looked up by row.
    TIdleStretch FromRowStart(std::int32_t y, TOffset at) {
        if (!RowStartsFound) FindRowStarts();
        const std::uint32_t index = RowStretch[static_cast<std::size_t>(y)];
        if (index == kNoStretch) return From(at);
        return RowStarts[index].second;
    }

  private:
    using TStart = std::pair<TOffset, TIdleStretch>;
    static constexpr std::uint32_t kNoStretch = UINT32_MAX;

    bool Shared() const { return Cell.RowTableOffset != 0; }

    // Searches from offset from up to limit, a row start (or the end of the data), eight bytes
    // at a time where it can.
    TIdleStretch SearchUpTo(TOffset from, TOffset limit) const {
        TIdleStretch stretch{from, 0};
        const auto bytes = Data.Available(from, limit - from);
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if (!IdleWord(word, stretch.Taken)) break;
        }
        for (; i < bytes.size() && WritesNothing(bytes[i]); ++i)
            stretch.Taken += bytes[i] == 0x80;
        stretch.End = from + i;
        return stretch;
    }

    // The search up to limit, continued with atLimit, the stretch of the row start at limit
    // (none when limit is the end of the data or a row start whose byte writes), when the search
    // reaches it.
    TIdleStretch Search(TOffset from, TOffset limit, const TIdleStretch* atLimit) {
        const TIdleStretch stretch = SearchUpTo(from, limit);
        Steps += stretch.End - from;
        if (stretch.End != limit || !atLimit) return stretch;
        return {atLimit->End, stretch.Taken + atLimit->Taken};
    }

    // Sorts (offset, row) pairs by offset, highest first. Row tables usually list their rows in
    // the order of the data, or all at one offset: those need no sort.
    static void SortDescending(std::vector<std::pair<TOffset, std::uint32_t>>& starts) {
        const auto higher = [](const auto& a, const auto& b) { return a.first > b.first; };
        const auto lower = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (std::is_sorted(starts.begin(), starts.end(), higher)) return;
        if (std::is_sorted(starts.begin(), starts.end(), lower)) {
            std::reverse(starts.begin(), starts.end());
            return;
        }
        std::sort(starts.begin(), starts.end(), higher);
    }

    // Finds the stretches that rows start in, from the highest start down, and which one each
    // row starts in.
    void FindRowStarts() {
        RowStartsFound = true;
        const auto rows = static_cast<std::size_t>(Height);
        RowStretch.assign(rows, kNoStretch);
        std::vector<std::pair<TOffset, std::uint32_t>> starts; // (offset, row)
        starts.reserve(rows);
        for (std::uint32_t y = 0; y < rows; ++y) {
            const TOffset entry = Cell.RowTableOffset + 4 * TOffset(y);
            if (Data.Has(entry, 4))
                starts.emplace_back(TOffset{Cell.PixelsOffset} + Data.U32(entry), y);
        }
        Steps += rows;
        SortDescending(starts);
        RowStarts.reserve(starts.size()); // the search below points into it
        TOffset above = Data.Size();
        const TIdleStretch* aboveStretch = nullptr;
        for (const auto& [start, y] : starts) {
            if (start >= Data.Size()) continue;
            if (start != above) {
                const TIdleStretch* found = nullptr;
                if (WritesNothing(Data.U8(start))) {
                    RowStarts.emplace_back(start, Search(start, above, aboveStretch));
                    found = &RowStarts.back().second;
                }
                aboveStretch = found;
                above = start;
            }
            if (aboveStretch) RowStretch[y] = static_cast<std::uint32_t>(RowStarts.size() - 1);
        }
    }

    const TDataReader& Data;
    const TViewCell& Cell;
    std::int32_t Height;
    std::uint64_t& Steps;
    bool RowStartsFound = false;
    std::vector<TStart> RowStarts;         // descending, those whose byte writes nothing
    std::vector<std::uint32_t> RowStretch; // per row, its entry in RowStarts
    std::unordered_map<TOffset, TIdleStretch> AfterRuns;
};

// Decodes the rows of one run-length cell, counting its work and the pixels the data lacks.
class TRunLengthDecoder {
  public:
    TRunLengthDecoder(const TDataReader& data, const TViewCell& cell, TCellImage& image)
        : Data(data), Cell(cell), Image(image), Idle(data, cell, image.Height, image.DecodeSteps),
          Base(data.StreamFrom(0).Peek()) {}

    void DecodeCell() {
        Image.MissingPixels = 0;
        Image.DecodeSteps = 0;
        if (Image.Width == 0 || Image.Height == 0) return;
        TByteStream ctrl = Data.StreamFrom(Cell.PixelsOffset);
        TByteStream lit = Data.StreamFrom(Cell.LiteralOffset);
        for (std::int32_t y = 0; y < Image.Height; ++y) {
            if (Cell.RowTableOffset != 0) {
                RowStreams(y, ctrl, lit);
                RowY = y;
                RowStartAt = static_cast<TOffset>(ctrl.Peek() - Base);
            }
            if (DecodeRow(ctrl, lit, Image.Row(y)) || Cell.RowTableOffset != 0) continue;
            // Later rows would continue the same exhausted streams.
            const std::size_t done = static_cast<std::size_t>(y + 1) * std::size_t(Image.Width);
            std::memset(Image.Pixels.get() + done, 0, Image.PixelCount() - done);
            Image.MissingPixels += Image.PixelCount() - done;
            return;
        }
    }

  private:
    // Decodes runs from x on while each is sure to find its literal bytes, in batches of as many
    // runs as the literal stream has room for, and returns where it stopped.
    std::int32_t DecodeRunsFast(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst,
                                std::int32_t x) {
        std::uint8_t* out = dst + x;
        std::uint8_t* const end = dst + Image.Width;
        while (out < end) {
            // A run takes at most 127 literal bytes and reads at most kRunSpan.
            const std::size_t have = lit.Remaining();
            const std::size_t room = have < kRunSpan ? 0 : (have - kRunSpan) / 127 + 1;
            const std::size_t count = std::min(room, ctrl.Remaining());
            if (count == 0) break;
            const std::uint8_t* c = ctrl.Peek();
            const std::uint8_t* src = lit.Peek();
            out = DecodeRunBatch(c, count, src, Cell.Transparent, out, end);
            const auto used = static_cast<std::size_t>(c - ctrl.Peek());
            Image.DecodeSteps += used;
            ctrl.Take(used);
            lit.Take(static_cast<std::size_t>(src - lit.Peek()));
            if (used < count && out < end) break; // stopped before a byte that writes nothing
        }
        return static_cast<std::int32_t>(out - dst);
    }

    // Crosses the stretch of control bytes that write nothing at the stream's position. Returns
    // false when its 0x80 bytes want more literal bytes than remain, which ends the row.
    bool CrossIdleStretch(TByteStream& ctrl, TByteStream& lit) {
        const auto at = static_cast<TOffset>(ctrl.Peek() - Base);
        const TIdleStretch stretch = Cell.RowTableOffset != 0 && at == RowStartAt
                                         ? Idle.FromRowStart(RowY, at)
                                         : Idle.From(at);
        ++Image.DecodeSteps;
        if (stretch.Taken > lit.Remaining()) return false;
        ctrl.Take(static_cast<std::size_t>(stretch.End - at));
        lit.Take(static_cast<std::size_t>(stretch.Taken));
        return true;
    }

    // Where a run decoded with exact reads left the row: the new x, and whether a stream ran out
    // on the way (x then counts the literal bytes that were there).
    struct TExactRun {
        std::int32_t X = 0;
        bool RanOut = false;
    };

    // Decodes one run at x with exact reads, as near the end of the data.
    TExactRun DecodeRunExactly(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst,
                               std::int32_t x) {
        ++Image.DecodeSteps;
        const std::uint8_t c = ctrl.Take();
        if (c & 0x80) {
            std::uint8_t colour = Cell.Transparent;
            if (!(c & 0x40)) {
                if (lit.Empty()) return {x, true};
                colour = lit.Take();
            }
            // 64 bytes cover the longest colour run (63 pixels) with one fixed-size store, which
            // the compiler turns into a few vector stores; what lies past the run is rewritten by
            // the runs that follow or falls into the row's slack.
            std::memset(dst + x, colour, 64);
            return {x + (c & 0x3F), false};
        }
        const std::size_t n = c;
        const std::size_t have = std::min(n, lit.Remaining());
        std::memcpy(dst + x, lit.Take(have), have);
        return {x + static_cast<std::int32_t>(have), have < n};
    }

    // Decodes one row into dst: the fast loop while the literal stream has room, stretches that
    // write nothing in one step, and single runs with exact reads near the end of the data. Runs
    // are stored in fixed-size chunks that may reach past the row's end into the slack after it
    // (or into the next row, which is written after this one). Returns false when a stream ran
    // out before the row's end, in which case the rest of the row has been set to 0 and counted
    // as missing.
    bool DecodeRow(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst) {
        ++Image.DecodeSteps;
        const std::int32_t width = Image.Width;
        std::int32_t x = 0;
        while (x < width && !ctrl.Empty()) {
            // Bytes that write nothing first, so that a row which starts in them (or ends in
            // them) costs no batch set up for nothing.
            if (WritesNothing(*ctrl.Peek())) {
                if (!CrossIdleStretch(ctrl, lit)) break;
                continue;
            }
            x = DecodeRunsFast(ctrl, lit, dst, x);
            if (x >= width || ctrl.Empty() || WritesNothing(*ctrl.Peek())) continue;
            const TExactRun run = DecodeRunExactly(ctrl, lit, dst, x);
            x = run.X;
            if (run.RanOut) break;
        }
        if (x >= width) return true;
        std::memset(dst + x, 0, static_cast<std::size_t>(width - x));
        Image.MissingPixels += static_cast<std::uint64_t>(width - x);
        return false;
    }

    // The streams of row y from the row offset table; empty streams where an entry is outside.
    void RowStreams(std::int32_t y, TByteStream& ctrl, TByteStream& lit) const {
        const TOffset table = Cell.RowTableOffset;
        const TOffset ctrlEntry = table + 4 * TOffset(y);
        const TOffset litEntry = table + 4 * (TOffset(Image.Height) + TOffset(y));
        if (!Data.Has(ctrlEntry, 4) || !Data.Has(litEntry, 4)) {
            ctrl = lit = Data.StreamFrom(Data.Size());
            return;
        }
        ctrl = Data.StreamFrom(TOffset{Cell.PixelsOffset} + Data.U32(ctrlEntry));
        lit = Data.StreamFrom(TOffset{Cell.LiteralOffset} + Data.U32(litEntry));
    }

    const TDataReader& Data;
    const TViewCell& Cell;
    TCellImage& Image;
    TIdleStretches Idle;
    const std::uint8_t* Base; // where offsets into the data count from
    std::int32_t RowY = 0;    // with a row table: the row being decoded, and where its
    TOffset RowStartAt = 0;   // control stream started
};

} // namespace

void DecodeRunLengthCell(const TDataReader& data, const TViewCell& cell, TCellImage& image) {
    TRunLengthDecoder(data, cell, image).DecodeCell();
}

} // namespace res
