// The run-length decoder. A cell's rows are read from two streams: control bytes, one a run, and
// literal bytes, which the runs take their colours from. A control byte c is
//   0x00-0x7F  a literal run: the next c literal bytes are copied, one a pixel;
//   0x80-0xBF  a colour run: the next literal byte is written c & 0x3F times;
//   0xC0-0xFF  a transparent run: the cell's transparent colour is written c & 0x3F times, and no
//              literal byte is taken.
// So 0x00, 0x80 and 0xC0 write nothing (0x80 still takes a literal byte). A row ends where its
// runs reach its width, the last run's pixels past it being dropped; rows start where the row
// offset table says, or else where the previous row stopped in both streams. ControlByte below
// is that grammar, written once: the fast loop's table, the exact reads and the search for bytes
// that write nothing all derive from it.
// Rows that start inside the same control bytes are common in hostile files; stretches of bytes
// that write nothing are crossed a stretch at a time through an index (TIdleIndex), a row that
// starts in the stretch crossed last crosses it in one lookup (InLastStretch), and a row that
// reaches stream positions an earlier row reached copies that row's pixels (TReplayMemo), so that
// the work stays within kDecodeStepsPerUnit x (pixels + bytes).
// Why it does. The decoder counts a step for each row, each run it decodes, each crossing of a
// stretch, each word a search reads (plus one a search), each index entry it makes or follows
// past the first, and each checkpoint and copy. Take P pixels and S bytes of data (under 4 GiB,
// so that one block entry holds any stretch). After a crossing the row ends or a run starts at
// the same pixel; a checkpoint is followed by a run there or by copies of a pixel or more each;
// each run starts at a pixel of its row of its own. So each pixel takes at most a step for its
// row, the fixed steps of one crossing, one checkpoint or copy and one run. A crossing's fixed
// steps are 1 through the last stretch crossed, 3 with blocks (the crossing, its search's one, a
// first fill's search's one), 2 with an entry per byte (the first entry, a fill's one) or without a
// row table (the search's one and one): 6 per pixel at most. Per byte:
// - Without a row table the streams only move on, so each control byte is searched once: 1/8.
// - With an entry per byte each entry is made once: 1. A row crosses each byte once at most and
//   follows at most one more entry per 65535 bytes, crossing and filling, and a cell has at most
//   65535 rows: 2 more. 3 in all.
// - With blocks, fills search each byte once (1/8) and count each block's 0x80 bytes once (1/8,
//   and one a block of 4 bytes or more: 1/4), a step per 64 blocks aside (1/256). A crossing
//   searches at most the block it starts in, 1 step per 8 bytes of it, and there are at most P
//   crossings. A block is at most 2 x S / room bytes, room being the index's bytes / 8, which are
//   1 MiB + P / 4 less the replay memo's bytes (at most P / 16 and 1.25 MiB); so the crossings'
//   searches take at most P x S / (4 x room) steps, which is largest where the memo reaches its
//   cap (P about 21 million): 8.43 x S. 8.93 per byte in all.
// So 6 per pixel and 9 per byte bound the work: kDecodeStepsPerUnit is 9. The tests check it on
// their worst patterns, and the fuzz targets on every input.
// Its speed is measured by BM_DecodeRle in bench/DecodeBench.cpp against memcpy of the same bytes,
// and the costliest pattern by BM_DecodeMidStretch (bench/goals gives the bounds); change it with
// those benchmarks at hand.

#include "resources/RunLength.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

namespace res {

namespace {

// What one run of the fast loop may read from the literal stream and store from its start: the
// longest run is a literal run of 127 (a colour run is at most 63).
constexpr std::size_t kRunSpan = 128;
// A run that starts at the last pixel of the last row stores into the slack after it.
static_assert(TCellImage::kCellSlack >= kRunSpan);

// Words and blocks are loaded with memcpy and taken apart as numbers whose lowest byte is the
// first in memory: the search's countr_zero and the run store's first literal byte.
static_assert(std::endian::native == std::endian::little);

// Sixteen bytes as two words, kept in one vector register where the machine has them.
using TBlock [[gnu::vector_size(16)]] = std::uint64_t;
using TBlockBytes = std::array<std::uint8_t, sizeof(TBlock)>;

TBlock LoadBlock(const std::uint8_t* p) {
    TBlock block;
    std::memcpy(&block, p, sizeof block);
    return block;
}

// A run's advance is its length, plus kIdleAdvance for a control byte that writes nothing: such a
// byte pushes the run loop past any row's end, which stops it with no test of its own.
constexpr std::uint32_t kIdleAdvance = 1u << 20;
static_assert(kIdleAdvance > 65535 + kRunSpan);

// What a control byte means: the pixels it writes, the literal bytes it takes, and whether it
// copies them (a literal run) or writes one colour (the transparent one, or the literal byte).
struct TControl {
    unsigned Length = 0;
    unsigned Taken = 0;
    bool Literal = false;
    bool Transparent = false;
};

constexpr TControl ControlByte(unsigned c) {
    if (c < 0x80) return {c, c, true, false};
    if (c < 0xC0) return {c & 0x3F, 1, false, false};
    return {c & 0x3F, 0, false, true};
}

// What the fast loop needs of a control byte, looked up rather than taken apart bit by bit.
// Aligned to 32 bytes so that each entry (23 bytes of fields) lies within one half of a 64-byte
// cache line: a lookup never touches two lines.
struct alignas(32) TRunCode {
    TBlockBytes Keep;             // all ones for a literal run, whose bytes are kept; else 0
    std::uint32_t Advance;        // pixels of the run, or kIdleAdvance when it writes none
    std::uint8_t Length;          // pixels of the run
    std::uint8_t Taken;           // literal bytes the run takes
    std::uint8_t TransparentMask; // all ones when the run's colour is the transparent colour
    bool Literal;                 // a literal run
};

constexpr std::array<TRunCode, 256> kRunCodes = [] {
    std::array<TRunCode, 256> codes{};
    for (unsigned c = 0; c < 256; ++c) {
        const TControl control = ControlByte(c);
        TRunCode& code = codes[c];
        code.Keep.fill(control.Literal ? 0xFF : 0x00);
        code.Advance = control.Length == 0 ? kIdleAdvance : control.Length;
        code.Length = static_cast<std::uint8_t>(control.Length);
        code.Taken = static_cast<std::uint8_t>(control.Taken);
        code.TransparentMask = control.Transparent ? 0xFF : 0x00;
        code.Literal = control.Literal;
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

// Stores the run of code at out, its literal bytes read from src: 32 bytes, the literal bytes for
// a literal run and the run's colour for a colour run, and 96 more for a run longer than 32. The
// test reads the advance, which the run loop reads anyway, rather than a field of its own: a byte
// that writes nothing (whose advance is larger still) stores the 96 more too, within the same
// reach. The run loop is bound by its loads more than by its instructions, so nothing is read
// twice: the colour is the first literal byte, or the transparent colour where the code's mask
// says so, chosen by arithmetic on that byte as loaded with the first block (a choice by branch
// would be mispredicted on a random mix of runs). The longer runs are the rare case, kept off the
// loop's straight path so that a short run costs one taken branch, and stored without a loop.
[[gnu::always_inline]] inline void StoreRun(std::uint8_t* out, const std::uint8_t* src,
                                            const TRunCode& code, std::uint8_t transparent) {
    const TBlock head = LoadBlock(src);
    const unsigned first = static_cast<std::uint8_t>(head[0]);
    const unsigned colour = first ^ ((first ^ transparent) & code.TransparentMask);
    const TBlock keep = LoadBlock(code.Keep.data());
    const TBlock fill = LoadBlock(kSplats[colour].data()) & ~keep;
    const TBlock block = (head & keep) | fill;
    std::memcpy(out, &block, sizeof block);
    const TBlock next = (LoadBlock(src + sizeof(TBlock)) & keep) | fill;
    std::memcpy(out + sizeof(TBlock), &next, sizeof next);
    if (code.Advance > 32) [[unlikely]] {
#pragma GCC unroll 3
        for (std::size_t more = 32; more < kRunSpan; more += 32)
            StoreBlend32(out + more, src + more, keep, fill);
    }
}

// Whether control byte c writes no pixel: a literal or colour run of length 0 (0x00, 0x80, 0xC0).
// Looked up in a table of its own, a quarter of the size of one of kRunCodes' cache lines.
constexpr std::array<bool, 256> kWritesNothing = [] {
    std::array<bool, 256> idle{};
    for (unsigned c = 0; c < 256; ++c)
        idle[c] = kRunCodes[c].Advance == kIdleAdvance;
    return idle;
}();

bool WritesNothing(std::uint8_t c) {
    return kWritesNothing[c];
}

// Decodes runs into row from x on, up to width or until count control bytes are used, and
// returns where it stopped. The caller makes sure that the literal bytes of count runs are there:
// every run reads at most kRunSpan of them. Every run takes the same steps whatever its kind, so
// that a random mix of short runs costs no mispredicted branches: 32 bytes are stored, the literal
// bytes for a literal run and the run's colour for a colour run; only runs longer than 32 pixels
// store 96 bytes more. The stores reach at most 127 bytes past the run's start, into the slack
// after the row (or into the next row, which is written after this one). A control byte that
// writes nothing stops the batch before it (its advance ends the loop, and is taken back): those
// are crossed a stretch at a time by the caller.
[[gnu::always_inline]] inline std::size_t
DecodeRunBatch(const std::uint8_t*& ctrl, std::size_t count, const std::uint8_t*& lit,
               std::uint8_t transparent, std::uint8_t* row, std::size_t x, std::size_t width) {
    const std::uint8_t* const ctrlEnd = ctrl + count;
    const std::uint8_t* src = lit;
    const std::uint8_t* c = ctrl;
    // The store address as a number, so that the advance of a byte that writes nothing may take
    // it far past the row without forming a pointer there.
    const auto base = reinterpret_cast<std::uintptr_t>(row);
    const std::uintptr_t end = base + width;
    std::uintptr_t out = base + x;
    while (out < end && c < ctrlEnd) {
        const TRunCode& code = kRunCodes[*c++];
        const std::size_t taken = code.Taken;
        StoreRun(reinterpret_cast<std::uint8_t*>(out), src, code, transparent);
        src += taken;
        out += code.Advance;
    }
    if (out - base >= kIdleAdvance) { // stopped by a byte that writes nothing: it stays unused
        out -= kIdleAdvance;
        src -= kRunCodes[*--c].Taken;
    }
    ctrl = c;
    lit = src;
    return out - base;
}

// A stretch of control bytes that write nothing: where it ends (at a byte that writes, or at the
// end of the data) and how many literal bytes its 0x80 bytes take.
struct TIdleStretch {
    TOffset End = 0;
    TOffset Taken = 0;
};

// Eight control bytes at once, as a word: the high bit of each byte set where the byte writes
// (its low six bits are not 0, or it is a literal run of 64 or more).
constexpr std::uint64_t WritingBytes(std::uint64_t word) {
    constexpr std::uint64_t kLow6 = 0x3F3F3F3F3F3F3F3Full, kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kSevens = 0x7F7F7F7F7F7F7F7Full;
    return (((word & kLow6) + kSevens) | (word << 1 & ~word)) & kHigh;
}

// The same for the bytes that take one literal byte as a colour run does (0x80 among the bytes
// that write nothing).
constexpr std::uint64_t ColourRunBytes(std::uint64_t word) {
    return word & ~(word << 1) & 0x8080808080808080ull;
}

// Both agree with the grammar for every byte, at every place in a word, whatever its neighbours.
static_assert([] {
    for (unsigned c = 0; c < 256; ++c) {
        const TControl control = ControlByte(c);
        for (unsigned at = 0; at < 64; at += 8) {
            for (const std::uint64_t around : {std::uint64_t{0}, ~std::uint64_t{0}}) {
                const std::uint64_t word =
                    (around & ~(std::uint64_t{0xFF} << at)) | std::uint64_t{c} << at;
                const bool writes = (WritingBytes(word) >> at & 0x80) != 0;
                const bool colour = (ColourRunBytes(word) >> at & 0x80) != 0;
                if (writes != (control.Length != 0)) return false;
                if (!writes && colour != (control.Taken == 1)) return false;
            }
        }
    }
    return true;
}());

// Searches the bytes from offset from up to limit for the first that writes, eight at a time,
// counting the literal bytes that those before it take.
TIdleStretch SearchIdle(const TDataReader& data, TOffset from, TOffset limit,
                        std::uint64_t& steps) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    TIdleStretch stretch{from, 0};
    const auto bytes = data.Available(from, limit - from);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        const std::uint64_t writes = WritingBytes(word);
        const std::uint64_t hex80 = ColourRunBytes(word);
        const std::uint64_t before = writes == 0 ? ~0ull : (writes & (0 - writes)) - 1;
        stretch.Taken += ((hex80 & before) >> 7) * kOnes >> 56;
        if (writes != 0) {
            steps += i / 8 + 1;
            stretch.End = from + i + static_cast<TOffset>(std::countr_zero(writes) / 8);
            return stretch;
        }
    }
    steps += i / 8 + 1;
    for (; i < bytes.size() && WritesNothing(bytes[i]); ++i)
        stretch.Taken += kRunCodes[bytes[i]].Taken;
    stretch.End = from + i;
    return stretch;
}

// Crosses stretches of control bytes that write nothing in a few steps where rows may start
// anywhere in the same bytes (with a row offset table), so that rows sharing them do not search
// them anew each. Where the data is small enough against the cell's pixels, every byte gets an
// entry of its own (TDirectEntry), made on first use: where the stretch from it ends and the
// literal bytes it takes, so that a crossing is one lookup. Otherwise the data is cut into blocks,
// and for each block that a stretch enters, where the stretch from the block's start ends is
// found once, on first use, and kept; a crossing then searches at most the rest of the block it
// starts in. Either way the index stays within RunLengthIndexBytes (a quarter of the cell's pixels
// plus 1 MiB); a cell whose data is large against its pixels gets larger blocks, whose searches
// the data's bytes pay for.
class TIdleIndex {
  public:
    // A byte's own entry: the length of the stretch from it in the low 16 bits, the literal bytes
    // that takes in the high 16 bits; 0 while unknown. A stretch longer than kChain continues in
    // the entry where its first kChain bytes end.
    using TDirectEntry = std::uint32_t;
    static constexpr TOffset kChain = 0xFFFF;

    TIdleIndex(const TDataReader& data, std::uint64_t budget, std::uint64_t& steps)
        : Data(data), Size(data.Size()), Steps(steps) {
        DirectFits = Size * sizeof(TDirectEntry) <= budget;
        const std::uint64_t room = budget / sizeof(TEntry);
        while (!DirectFits && BlockCount() > room && Shift < kLargestShift)
            ++Shift;
    }

    // The entries of every byte once made, for crossings looked up in place; else null.
    const TDirectEntry* DirectEntries() const { return Direct.empty() ? nullptr : Direct.data(); }

    // The stretch that starts at offset at, whose control byte writes nothing.
    TIdleStretch From(TOffset at) {
        if (!DirectFits) return Cross(at);
        if (Direct.empty()) Direct.resize(Size);
        TIdleStretch stretch{at, 0};
        for (;;) {
            TDirectEntry entry = Direct[stretch.End];
            if (entry == 0) entry = FillDirect(stretch.End);
            ++Steps;
            const TOffset length = entry & kChain;
            stretch = {stretch.End + length, stretch.Taken + (entry >> 16)};
            if (length < kChain || stretch.End >= Size || !WritesNothing(Data.U8(stretch.End)))
                return stretch;
        }
    }

  private:
    // Makes the entries of the bytes from at on up to where the stretch ends or meets a byte
    // whose entry is known, from the last to the first, and returns at's. Each byte's entry is
    // made once, so that all fills of a cell cost one pass over the data at most.
    TDirectEntry FillDirect(TOffset at) {
        const auto bytes = Data.Available(0, Size);
        TOffset known = at;
        while (known < Size && Direct[known] == 0 && WritesNothing(bytes[known]))
            ++known;
        // What lies beyond known: the stretch's length (its chained entries followed) and the
        // 0x80 bytes among its first kChain bytes.
        TOffset rest = 0;
        TOffset window = 0;
        if (known < Size && Direct[known] != 0) {
            window = Direct[known] >> 16;
            for (TOffset next = known;;) {
                const TOffset length = Direct[next] & kChain;
                rest += length;
                next += length;
                if (length < kChain || next >= Size || !WritesNothing(bytes[next])) break;
            }
        }
        Steps += (known - at) + rest / kChain + 1;
        for (TOffset p = known; p > at;) {
            --p;
            ++rest;
            window += kRunCodes[bytes[p]].Taken;
            if (rest > kChain) window -= kRunCodes[bytes[p + kChain]].Taken;
            Direct[p] = static_cast<TDirectEntry>(std::min(rest, kChain) | window << 16);
        }
        return Direct[at];
    }

    // The stretch from a block's start: its length and the literal bytes it takes.
    struct TEntry {
        std::uint32_t Length = kUnknown;
        std::uint32_t Taken = 0;
    };
    static constexpr std::uint32_t kUnknown = UINT32_MAX;
    // The longest stretch one entry holds; a longer one continues in the entry where it stops.
    static constexpr TOffset kLongestEntry = UINT32_MAX - 1;
    // Blocks of 1 GiB at most, so that an entry holds at least one block.
    static constexpr unsigned kLargestShift = 30;
    // How many blocks a fill searches before it looks for known ones ahead again.
    static constexpr TOffset kFillChunk = 64;

    TOffset BlockMask() const { return (TOffset{1} << Shift) - 1; }
    std::uint64_t BlockCount() const { return (Size >> Shift) + 1; }

    TIdleStretch Cross(TOffset at) {
        TIdleStretch stretch{at, 0};
        ++Steps;
        for (;;) {
            if ((stretch.End & BlockMask()) != 0) {
                const TOffset limit = std::min(Size, (stretch.End | BlockMask()) + 1);
                const TIdleStretch rest = SearchIdle(Data, stretch.End, limit, Steps);
                stretch = {rest.End, stretch.Taken + rest.Taken};
                if (stretch.End < limit || limit == Size) return stretch;
            }
            const TEntry& entry = Entry(stretch.End >> Shift);
            stretch = {stretch.End + entry.Length, stretch.Taken + entry.Taken};
            // An entry ends early only where its length would not fit its field.
            if (stretch.End >= Size || !WritesNothing(Data.U8(stretch.End))) return stretch;
            ++Steps;
        }
    }

    const TEntry& Entry(TOffset block) {
        if (Entries.empty()) Entries.resize(BlockCount());
        if (Entries[block].Length == kUnknown) Fill(block);
        return Entries[block];
    }

    // Where the stretch from the start of block first ends: searched in one go up to the next
    // block already known (looked for a chunk of blocks at a time), then its 0x80 bytes counted
    // block by block, so that every block passed is kept.
    void Fill(TOffset first) {
        const TOffset start = first << Shift;
        TOffset block = first + 1; // the blocks before it are searched
        TIdleStretch end{start, 0};
        for (;;) {
            const TOffset chunkEnd = std::min(BlockCount(), block + kFillChunk);
            TOffset known = block;
            while (known < chunkEnd && Entries[known].Length == kUnknown)
                ++known;
            const TOffset limit = std::min({Size, known << Shift, start + kLongestEntry});
            const TIdleStretch s = SearchIdle(Data, end.End, limit, Steps);
            end = {s.End, end.Taken + s.Taken};
            block = known;
            if (s.End < limit || limit == Size || limit == start + kLongestEntry) break;
            if (known < chunkEnd) { // a known block: the stretch goes on as it says, if it fits
                const TEntry next = Entries[known];
                if (limit + next.Length - start <= kLongestEntry)
                    end = {limit + next.Length, end.Taken + next.Taken};
                break;
            }
        }
        // The blocks from first up to the last one searched, each with what lies beyond its start.
        const TOffset searchedEnd = std::min(end.End, block << Shift);
        TOffset taken = end.Taken;
        for (TOffset at = start; at == start || at < searchedEnd; at += BlockMask() + 1) {
            TEntry& entry = Entries[at >> Shift];
            entry.Length = static_cast<std::uint32_t>(end.End - at);
            entry.Taken = static_cast<std::uint32_t>(taken);
            if (taken != 0) taken -= Count80(at, std::min(searchedEnd, at + BlockMask() + 1));
        }
    }

    // The 0x80 bytes among the bytes from offset from up to limit, all of which write nothing.
    TOffset Count80(TOffset from, TOffset limit) {
        return SearchIdle(Data, from, limit, Steps).Taken;
    }

    const TDataReader& Data;
    const TOffset Size;
    std::uint64_t& Steps;
    bool DirectFits = false;          // whether each byte gets an entry of its own
    std::vector<TDirectEntry> Direct; // per byte, made on the first crossing
    unsigned Shift = 0;               // blocks of 1 << Shift bytes otherwise
    std::vector<TEntry> Entries;      // per block, made on the first crossing that needs them
};

// Where rows that share control bytes have been, so that a row which reaches the control byte and
// the literal byte that an earlier row reached copies that row's pixels instead of decoding them
// again: from the same two stream positions on, the runs and their colours are the same. Rows that
// start inside the same stretches of bytes that write nothing (each row one run further on, with
// literal offsets a few bytes apart) meet in this way after a few runs.
// A row notes a checkpoint at the first run it decodes in the sparse loop at or past each multiple
// of kGrid control bytes, so that rows at the same positions note the same checkpoints, and keeps
// its last one: a later row that reaches one of its checkpoints copies its pixels from there up to
// its last one and goes on from that. Checkpoints are kept in buckets, the one used longest ago
// giving way to a new one.
class TReplayMemo {
  public:
    static constexpr TOffset kGrid = 1024;

    // Stream positions as offsets into the data, and pixel numbers, all fit 32 bits wherever the
    // memo is used.
    struct TCheckpoint {
        std::uint32_t Ctrl = kEmpty;
        std::uint32_t Lit = 0;
        std::uint32_t X = 0; // the pixel of its row where the run at Ctrl starts
    };

    // The memory the memo takes for a cell of width x height over dataBytes of data: none where a
    // bucket and the rows' last checkpoints would take more than a sixteenth of the pixels, or
    // where offsets would not fit 32 bits.
    static std::uint64_t BytesFor(std::uint32_t width, std::uint32_t height,
                                  std::uint64_t dataBytes) {
        const std::uint64_t pixels = std::uint64_t{width} * height;
        const std::uint64_t rows = std::uint64_t{height} * sizeof(TCheckpoint);
        if (dataBytes >= kEmpty || pixels > UINT32_MAX || pixels / 16 < rows) return 0;
        const std::uint64_t room =
            std::min<std::uint64_t>((pixels / 16 - rows) / sizeof(TEntry), kMostEntries);
        return room < kBucket ? 0 : std::bit_floor(room) * sizeof(TEntry) + rows;
    }

    TReplayMemo(std::uint32_t width, std::uint32_t height, std::uint64_t dataBytes)
        : Width(width), Capacity(Entries(width, height, dataBytes)), Height(height) {}

    bool Enabled() const { return Capacity != 0; }

    // What an earlier row knows from checkpoint at on: the pixel it was at there (counted from
    // the cell's first) and its last checkpoint.
    struct TReplay {
        std::uint64_t From = 0;
        TCheckpoint To;
    };

    // Row passes checkpoint at: returns what an earlier row that passed it knows further on, if
    // anything, and keeps row as the one that passed it last (the one that will know the most),
    // at once its last checkpoint so far. The checkpoint takes the entry with its positions, else
    // an empty one or the one used longest ago in its bucket.
    std::optional<TReplay> Pass(const TCheckpoint& at, std::uint32_t row) {
        if (Table.empty()) {
            Table.resize(Capacity);
            Last.resize(Height);
        }
        TEntry* const bucket = Bucket(at.Ctrl, at.Lit);
        TEntry* slot = bucket;
        for (std::size_t i = 0; i < kBucket; ++i) {
            if (bucket[i].Ctrl == at.Ctrl && bucket[i].Lit == at.Lit) {
                slot = &bucket[i];
                break;
            }
            if (slot->Ctrl != kEmpty && (bucket[i].Ctrl == kEmpty || bucket[i].Row < slot->Row))
                slot = &bucket[i];
        }
        std::optional<TReplay> replay;
        if (slot->Ctrl == at.Ctrl && slot->Lit == at.Lit && slot->Row < row) {
            const TCheckpoint& last = Last[slot->Row];
            if (last.X > slot->X)
                replay = TReplay{std::uint64_t{slot->Row} * Width + slot->X, last};
        }
        *slot = {at.Ctrl, at.Lit, row, at.X};
        Last[row] = at;
        return replay;
    }

  private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kBucket = 8;
    static constexpr std::uint64_t kMostEntries = 32768;

    // A checkpoint as kept: its positions, the last row that passed it and the pixel of that row.
    struct TEntry {
        std::uint32_t Ctrl = kEmpty;
        std::uint32_t Lit = 0;
        std::uint32_t Row = 0;
        std::uint32_t X = 0;
    };

    static std::size_t Entries(std::uint32_t width, std::uint32_t height, std::uint64_t dataBytes) {
        const std::uint64_t bytes = BytesFor(width, height, dataBytes);
        return bytes == 0 ? 0
                          : (bytes - std::uint64_t{height} * sizeof(TCheckpoint)) / sizeof(TEntry);
    }

    TEntry* Bucket(std::uint32_t ctrl, std::uint32_t lit) {
        std::uint64_t hash = std::uint64_t{ctrl} << 32 | lit; // mixed as in MurmurHash3
        hash = (hash ^ hash >> 33) * 0xFF51AFD7ED558CCDull;
        hash = (hash ^ hash >> 33) * 0xC4CEB9FE1A85EC53ull;
        return &Table[(hash ^ hash >> 33) % (Capacity / kBucket) * kBucket];
    }

    std::uint32_t Width;
    std::size_t Capacity;
    std::uint32_t Height;
    std::vector<TEntry> Table;     // made on the first checkpoint
    std::vector<TCheckpoint> Last; // each row's last checkpoint
};

// Decodes the rows of one run-length cell, counting its work and the pixels the data lacks.
class TRunLengthDecoder {
  public:
    TRunLengthDecoder(const TDataReader& data, const TViewCell& cell, TCellImage& image)
        : Data(data), Cell(cell), Image(image),
          Replays(static_cast<std::uint32_t>(image.Width), static_cast<std::uint32_t>(image.Height),
                  cell.RowTableOffset != 0 ? data.Size() : UINT64_MAX),
          Idle(data, RunLengthIndexBytes(image.PixelCount()) - ReplayBytes(data, cell, image),
               image.DecodeSteps),
          Base(data.StreamFrom(0).Peek()) {}

    void DecodeCell() {
        Image.MissingPixels = 0;
        Image.DecodeSteps = 0;
        const std::int32_t width = Image.Width;
        const std::int32_t height = Image.Height;
        if (width == 0 || height == 0) return;
        const bool table = Cell.RowTableOffset != 0;
        const std::uint8_t transparent = Cell.Transparent;
        std::uint8_t* const pixels = Image.Pixels.get();
        TByteStream ctrl = Data.StreamFrom(Cell.PixelsOffset);
        TByteStream lit = Data.StreamFrom(Cell.LiteralOffset);
        std::uint64_t steps = static_cast<std::uint64_t>(height); // a step a row
        for (std::int32_t y = 0; y < height; ++y) {
            if (table) RowStreams(y, ctrl, lit);
            std::uint8_t* const dst = pixels + static_cast<std::size_t>(y) * std::size_t(width);
            const std::size_t x = DecodeRow(ctrl, lit, dst, std::size_t(width), transparent, steps);
            if (x >= std::size_t(width)) continue;
            // A stream ran out before the row's end.
            std::memset(dst + x, 0, std::size_t(width) - x);
            Image.MissingPixels += std::size_t(width) - x;
            if (table) continue;
            // Later rows would continue the same exhausted streams.
            const std::size_t done = static_cast<std::size_t>(y + 1) * std::size_t(width);
            std::memset(pixels + done, 0, Image.PixelCount() - done);
            Image.MissingPixels += Image.PixelCount() - done;
            steps -= static_cast<std::uint64_t>(height - y - 1); // rows not read
            break;
        }
        Image.DecodeSteps += steps;
    }

  private:
    // Decodes runs from x on while each is sure to find its literal bytes, in batches of as many
    // runs as the literal stream has room for, adds the control bytes used to steps and returns
    // where it stopped: at the row's end, without room, or before a byte that writes nothing. The
    // streams are positions c and src up to their ends: the batches' counts keep every read within
    // them, and the caller makes streams of them again.
    [[gnu::always_inline]] static std::size_t
    DecodeRunsFast(const std::uint8_t*& c, const std::uint8_t* ctrlEnd, const std::uint8_t*& src,
                   const std::uint8_t* litEnd, std::uint8_t* dst, std::size_t x, std::size_t width,
                   std::uint8_t transparent, std::uint64_t& steps) {
        while (x < width) {
            // A run takes at most 127 literal bytes and reads at most kRunSpan.
            const auto have = static_cast<std::size_t>(litEnd - src);
            const std::size_t room = have < kRunSpan ? 0 : (have - kRunSpan) / 127 + 1;
            const std::size_t count = std::min(room, static_cast<std::size_t>(ctrlEnd - c));
            if (count == 0) break;
            const std::uint8_t* const first = c;
            x = DecodeRunBatch(c, count, src, transparent, dst, x, width);
            const auto used = static_cast<std::size_t>(c - first);
            steps += used;
            if (used < count) break; // at the row's end, or before a byte that writes nothing
        }
        return x;
    }

    // The same over two streams.
    [[gnu::always_inline]] static std::int32_t
    DecodeRunsFast(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst, std::int32_t x,
                   std::int32_t width, std::uint8_t transparent, std::uint64_t& steps) {
        const std::uint8_t* c = ctrl.Peek();
        const std::uint8_t* src = lit.Peek();
        const std::size_t end = DecodeRunsFast(c, c + ctrl.Remaining(), src, src + lit.Remaining(),
                                               dst, static_cast<std::size_t>(x),
                                               static_cast<std::size_t>(width), transparent, steps);
        ctrl.Take(static_cast<std::size_t>(c - ctrl.Peek()));
        lit.Take(static_cast<std::size_t>(src - lit.Peek()));
        return static_cast<std::int32_t>(end);
    }

    // Decodes one row into dst and returns where it stopped: before the row's end only where a
    // stream ran out. An ordinary row is one call of the fast loop, inline in the cell's loop with
    // the cell's fields and the work counted in locals, and the streams as positions: the loop's
    // byte stores would otherwise make them to be read again. A row that starts in bytes that
    // write nothing goes to the sparse loop, the rest of a row to FinishRow, each on copies of the
    // streams, so that only those calls have their addresses.
    [[gnu::always_inline]] std::size_t DecodeRow(TByteStream& ctrl, TByteStream& lit,
                                                 std::uint8_t* dst, std::size_t width,
                                                 std::uint8_t transparent, std::uint64_t& steps) {
        const std::uint8_t* c = ctrl.Peek();
        const std::uint8_t* const ctrlEnd = c + ctrl.Remaining();
        const std::uint8_t* src = lit.Peek();
        const std::uint8_t* const litEnd = src + lit.Remaining();
        if (c == ctrlEnd) return 0;
        std::size_t x = 0;
        bool ranOut = false;
        if (!WritesNothing(*c)) {
            x = DecodeRunsFast(c, ctrlEnd, src, litEnd, dst, 0, width, transparent, steps);
        } else {
            TByteStream sparseCtrl(c, ctrlEnd);
            TByteStream sparseLit(src, litEnd);
            const TExactRun run = DecodeSparse(sparseCtrl, sparseLit, dst, 0);
            c = sparseCtrl.Peek();
            src = sparseLit.Peek();
            x = static_cast<std::size_t>(run.X);
            ranOut = run.RanOut;
        }
        ctrl = TByteStream(c, ctrlEnd);
        lit = TByteStream(src, litEnd);
        if (x >= width || ranOut || c == ctrlEnd) return x;
        TByteStream restCtrl = ctrl;
        TByteStream restLit = lit;
        x = FinishRow(restCtrl, restLit, dst, x);
        ctrl = restCtrl;
        lit = restLit;
        return x;
    }

    // The stretch of control bytes that write nothing from offset at on, kept as the last one
    // crossed. Without a row offset table every control byte is used once: a plain search does.
    [[gnu::noinline]] TIdleStretch IdleFrom(TOffset at) {
        TIdleStretch stretch;
        if (Cell.RowTableOffset != 0) {
            stretch = Idle.From(at);
        } else {
            ++Image.DecodeSteps;
            stretch = SearchIdle(Data, at, Data.Size(), Image.DecodeSteps);
        }
        LastStretch = {at, stretch};
        return stretch;
    }

    // The stretch from offset at where at lies in the one IdleFrom crossed last, which it then
    // ends with: at the byte that one was crossed from, or anywhere in it where it takes no
    // literal bytes (none of its bytes then takes one); else null. Rows that start in one
    // stretch, as hostile files have them by the thousand, so cost a step each rather than a
    // crossing of the index.
    const TIdleStretch* InLastStretch(TOffset at) const {
        const TIdleStretch& last = LastStretch.Stretch;
        if (at < LastStretch.Start || at >= last.End) return nullptr;
        return at == LastStretch.Start || last.Taken == 0 ? &last : nullptr;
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
        const TRunCode& code = kRunCodes[ctrl.Take()];
        const std::size_t have = std::min<std::size_t>(code.Taken, lit.Remaining());
        const std::uint8_t* const taken = lit.Take(have);
        if (code.Literal) {
            std::memcpy(dst + x, taken, have);
            return {x + static_cast<std::int32_t>(have), have < code.Taken};
        }
        if (have < code.Taken) return {x, true};
        // 64 bytes cover the longest colour run (63 pixels) with one fixed-size store, which the
        // compiler turns into a few vector stores; what lies past the run is rewritten by the
        // runs that follow or falls into the row's slack.
        std::memset(dst + x, have != 0 ? taken[0] : Cell.Transparent, 64);
        return {x + code.Length, false};
    }

    // Decodes from x on stretches that write nothing and the single runs between them, for rows
    // where such stretches come between most runs: each stretch is crossed in one step (a lookup
    // of the byte's own entry where the index has those), each run stored as in the fast loop.
    // Stops at the row's end, at the end of the control stream, after a run followed by another
    // (the fast loop's business) or without room in the literal stream for a run's reads (the
    // exact reads' business), or where a stretch wants more literal bytes than remain, which
    // ends the row.
    // Kept out of line, so that its loop gets the machine's registers to itself.
    [[gnu::noinline]] TExactRun DecodeSparse(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst,
                                             std::int32_t start) {
        // Locals throughout: the loop's byte stores could otherwise change any member.
        const std::uint8_t* c = ctrl.Peek();
        const std::uint8_t* const ctrlEnd = c + ctrl.Remaining();
        const std::uint8_t* src = lit.Peek();
        const std::uint8_t* const litEnd = src + lit.Remaining();
        const std::uint8_t* const base = Base;
        const std::uint8_t transparent = Cell.Transparent;
        const bool shared = Cell.RowTableOffset != 0;
        const TIdleIndex::TDirectEntry* direct = shared ? Idle.DirectEntries() : nullptr;
        std::uint8_t* out = dst + start;
        std::uint8_t* const outEnd = dst + Image.Width;
        if (CheckpointRow != dst) StartCheckpoints(dst, c);
        TOffset checkpoint = NextCheckpoint;
        std::uint64_t steps = 0;
        bool ranOut = false;
        while (out < outEnd && c < ctrlEnd) {
            if (WritesNothing(*c)) {
                const auto at = static_cast<TOffset>(c - base);
                // A byte's own entry, when made and not chained, is the whole crossing.
                const TIdleIndex::TDirectEntry entry = direct != nullptr ? direct[at] : 0;
                const TOffset length = entry & TIdleIndex::kChain;
                TIdleStretch stretch{at + length, entry >> 16};
                if (length - 1 < TIdleIndex::kChain - 1) {
                    ++steps;
                } else if (const TIdleStretch* known = InLastStretch(at)) {
                    stretch = *known;
                    ++steps;
                } else {
                    stretch = IdleFrom(at);
                    if (shared) direct = Idle.DirectEntries();
                }
                if (stretch.Taken > static_cast<std::size_t>(litEnd - src)) {
                    ranOut = true;
                    break;
                }
                c = base + stretch.End;
                src += stretch.Taken;
                if (c == ctrlEnd) break;
            }
            if (static_cast<TOffset>(c - base) >= checkpoint) {
                Checkpoint(c, src, out, dst);
                checkpoint = NextCheckpoint;
                if (out >= outEnd) break;
            }
            if (static_cast<std::size_t>(litEnd - src) < kRunSpan) break;
            const TRunCode& code = kRunCodes[*c++];
            ++steps;
            StoreRun(out, src, code, transparent);
            src += code.Taken;
            out += code.Length;
            if (c < ctrlEnd && !WritesNothing(*c)) break;
        }
        Image.DecodeSteps += steps;
        ctrl.Take(static_cast<std::size_t>(c - ctrl.Peek()));
        lit.Take(static_cast<std::size_t>(src - lit.Peek()));
        return {static_cast<std::int32_t>(out - dst), ranOut};
    }

    // Decodes the rest of the row at dst from x on: the fast loop while the literal stream has
    // room, stretches that write nothing in one step, and single runs with exact reads near the end
    // of the data. Runs are stored in fixed-size chunks that may reach past the row's end into the
    // slack after it (or into the next row, which is written after this one). Returns where it
    // stopped: before the row's end only where a stream ran out.
    [[gnu::noinline]] std::size_t FinishRow(TByteStream& ctrl, TByteStream& lit, std::uint8_t* dst,
                                            std::size_t start) {
        const std::int32_t width = Image.Width;
        const std::uint8_t transparent = Cell.Transparent;
        auto x = static_cast<std::int32_t>(start);
        std::uint64_t steps = 0;
        while (x < width && !ctrl.Empty()) {
            // Bytes that write nothing first, so that a row which ends in them costs no batch set
            // up for nothing.
            if (WritesNothing(*ctrl.Peek())) {
                const TExactRun run = DecodeSparse(ctrl, lit, dst, x);
                x = run.X;
                if (run.RanOut) break;
                continue;
            }
            x = DecodeRunsFast(ctrl, lit, dst, x, width, transparent, steps);
            if (x >= width || ctrl.Empty() || WritesNothing(*ctrl.Peek())) continue;
            const TExactRun run = DecodeRunExactly(ctrl, lit, dst, x);
            x = run.X;
            if (run.RanOut) break;
        }
        Image.DecodeSteps += steps;
        return static_cast<std::size_t>(x);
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

    // The replay memo's memory: none without a row table, where each control byte is used once.
    static std::uint64_t ReplayBytes(const TDataReader& data, const TViewCell& cell,
                                     const TCellImage& image) {
        if (cell.RowTableOffset == 0) return 0;
        return TReplayMemo::BytesFor(static_cast<std::uint32_t>(image.Width),
                                     static_cast<std::uint32_t>(image.Height), data.Size());
    }

    // Starts the checkpoints of the row at dst where it first comes to the sparse loop, at c: the
    // first is at a multiple of the grid from there on. Kept out of the rows that never come there.
    [[gnu::noinline]] void StartCheckpoints(std::uint8_t* dst, const std::uint8_t* c) {
        CheckpointRow = dst;
        NextCheckpoint = kNoCheckpoint;
        if (!Replays.Enabled()) return;
        const auto at = static_cast<TOffset>(c - Base);
        NextCheckpoint = (at + TReplayMemo::kGrid - 1) / TReplayMemo::kGrid * TReplayMemo::kGrid;
    }

    // At a checkpoint of the row (c at a run that writes, out at its first pixel): copies what
    // earlier rows wrote from the same stream positions on, as far as they are known, and notes
    // the checkpoint where that ends.
    [[gnu::noinline]] void Checkpoint(const std::uint8_t*& c, const std::uint8_t*& src,
                                      std::uint8_t*& out, std::uint8_t* dst) {
        const auto width = static_cast<std::uint32_t>(Image.Width);
        const auto row =
            static_cast<std::uint32_t>(static_cast<std::size_t>(dst - Image.Pixels.get()) / width);
        TReplayMemo::TCheckpoint at{static_cast<std::uint32_t>(c - Base),
                                    static_cast<std::uint32_t>(src - Base),
                                    static_cast<std::uint32_t>(out - dst)};
        for (;;) {
            ++Image.DecodeSteps;
            const auto replay = Replays.Pass(at, row);
            if (!replay) break;
            const std::uint64_t from = replay->From;
            const std::uint32_t n =
                std::min(replay->To.X - static_cast<std::uint32_t>(from % width), width - at.X);
            std::memcpy(dst + at.X, Image.Pixels.get() + from, n);
            if (at.X + n == width) { // the row ends within what the earlier row wrote
                out = dst + width;
                return;
            }
            at = {replay->To.Ctrl, replay->To.Lit, at.X + n};
        }
        c = Base + at.Ctrl;
        src = Base + at.Lit;
        out = dst + at.X;
        NextCheckpoint = (at.Ctrl / TReplayMemo::kGrid + 1) * TReplayMemo::kGrid;
    }

    static constexpr TOffset kNoCheckpoint = UINT64_MAX;

    const TDataReader& Data;
    const TViewCell& Cell;
    TCellImage& Image;
    TReplayMemo Replays;
    TIdleIndex Idle;
    const std::uint8_t* Base; // where offsets into the data count from
    // The stretch that IdleFrom found last, and where it was asked from; none at first.
    struct TCrossedStretch {
        TOffset Start = 0;
        TIdleStretch Stretch;
    } LastStretch;
    // The row whose checkpoints have started (its first pixel), and the control offset of its next
    // checkpoint: kNoCheckpoint without a memo.
    const std::uint8_t* CheckpointRow = nullptr;
    TOffset NextCheckpoint = kNoCheckpoint;
};

} // namespace

std::uint64_t RunLengthIndexBytes(std::uint64_t pixels) {
    return (std::uint64_t{1} << 20) + pixels / 4;
}

void DecodeRunLengthCell(const TDataReader& data, const TViewCell& cell, TCellImage& image) {
    TRunLengthDecoder(data, cell, image).DecodeCell();
}

} // namespace res
