#include "resources/ResourceState.h"
#include "rtl/File.h"

#include <algorithm>

namespace res {

namespace {

// The run of palette indexes [first, first + count) that falls inside 0..255.
struct TIndexRange {
    int First = 0;
    int End = 0;
    int Size() const { return End > First ? End - First : 0; }
};

TIndexRange ClampToPalette(unsigned first, unsigned count) {
    const unsigned end = std::min(first + count, 256u);
    return {static_cast<int>(std::min(first, 256u)), static_cast<int>(end)};
}

// Fills the entries of range from consecutive colour records; records that the bytes do not
// reach, wholly or partly, leave what they would have written as it was.
void FillEntries(TPalette& palette, TIndexRange range, bool withFlag, std::uint8_t defaultFlag,
                 std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    auto next = [&](std::uint8_t& target) {
        if (at < bytes.size()) target = bytes[at];
        ++at;
    };
    for (int i = range.First; i < range.End; ++i) {
        TPalEntry& e = palette[static_cast<std::size_t>(i)];
        if (withFlag)
            next(e.Flag);
        else
            e.Flag = defaultFlag;
        next(e.Red);
        next(e.Green);
        next(e.Blue);
    }
}

} // namespace

void TResourceState::ApplyEmbeddedPalette() {
    if (!PalBlock || !FileData) return;
    const TDataReader data = Reader();
    const TOffset p = *PalBlock;
    // A block whose header does not lie inside the data carries no colours we can read.
    if (!data.Has(p + 10, 1)) return;
    const unsigned words = data.U8(p + 10);
    if (words == 0) return;
    const TOffset h = p + 11 + 2 * TOffset{words};
    if (!data.Has(h, 20)) return;
    const TIndexRange range = ClampToPalette(data.U16(h + 12), data.U16(h + 16));
    const std::uint8_t defaultFlag = data.U8(h + 18);
    const bool withFlag = data.U8(h + 19) == 0;
    const TOffset recordSize = withFlag ? 4 : 3;
    FillEntries(Palette, range, withFlag, defaultFlag,
                data.Available(h + 24, recordSize * static_cast<TOffset>(range.Size())));
}

void TResourceState::ReadPalFile(rtl::TFile& file) {
    std::uint8_t block[12];
    // A file too short for the whole block writes nothing: its colours would all lie past its end.
    if (file.BlockRead(block, sizeof block) < sizeof block) return;
    const TIndexRange range = ClampToPalette(block[0], block[4] | block[5] << 8);
    const std::uint8_t defaultFlag = block[6];
    const bool withFlag = block[7] != 1;
    std::uint8_t colours[256 * 4];
    const std::size_t wanted = static_cast<std::size_t>(range.Size()) * (withFlag ? 4 : 3);
    const std::size_t got = file.BlockRead(colours, wanted);
    FillEntries(Palette, range, withFlag, defaultFlag, {colours, got});
}

void TResourceState::LoadPalFile(const std::string& name) {
    rtl::TFile file(name);
    file.Seek(25);
    ReadPalFile(file);
    file.Close();
}

TColourTable TResourceState::BuildColourTable() const {
    TColourTable table{};
    for (std::size_t i = 0; i < 256; ++i) {
        table[4 * i] = Palette[i].Blue;
        table[4 * i + 1] = Palette[i].Green;
        table[4 * i + 2] = Palette[i].Red;
        table[4 * i + 3] = 0;
    }
    return table;
}

} // namespace res
