#include "resources/ResourceState.h"
#include "rtl/File.h"

#include <algorithm>
#include <array>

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

// Fills the entries of range from consecutive colour records starting at offset at; records that
// the data does not reach, wholly or partly, leave what they would have written as it was. Says
// how many records were not wholly there.
TPaletteShortfall FillEntries(TPalette& palette, TIndexRange range, bool withFlag,
                              std::uint8_t defaultFlag, const TDataReader& data, TOffset at) {
    TPaletteShortfall shortfall;
    shortfall.Colours = range.Size();
    auto next = [&](std::uint8_t& target) {
        if (data.Has(at, 1)) target = data.U8(at);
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
        if (at > data.Size()) ++shortfall.MissingColours;
    }
    return shortfall;
}

constexpr TPaletteShortfall kBlockCut{.BlockCut = true};

// The palette file's fields are read from offset 25, where its 12-byte block starts.
constexpr std::int64_t kPalFileBlock = 25;
constexpr std::size_t kPalBlockSize = 12;
// The most a palette file can hold after its block: 256 records of 4 bytes.
constexpr std::size_t kPalColoursSize = 256 * 4;

} // namespace

TPaletteShortfall TResourceState::ApplyEmbeddedPalette() {
    if (!PalBlock || !FileData) return {};
    const TDataReader data = Reader();
    const TOffset p = *PalBlock;
    // A block whose header does not lie inside the data carries no colours we can read.
    if (!data.Has(p + 10, 1)) return kBlockCut;
    const unsigned words = data.U8(p + 10);
    if (words == 0) return {};
    const TOffset h = p + 11 + 2 * TOffset{words};
    if (!data.Has(h, 20)) return kBlockCut;
    const TIndexRange range = ClampToPalette(data.U16(h + 12), data.U16(h + 16));
    return FillEntries(Palette, range, data.U8(h + 19) == 0, data.U8(h + 18), data, h + 24);
}

TPaletteShortfall TResourceState::ReadPalBlock(const TDataReader& data) {
    // A file too short for the whole block writes nothing: its colours would all lie past its end.
    if (!data.Has(0, kPalBlockSize)) return kBlockCut;
    const TIndexRange range = ClampToPalette(data.U8(0), data.U16(4));
    return FillEntries(Palette, range, data.U8(7) != 1, data.U8(6), data, kPalBlockSize);
}

TPaletteShortfall TResourceState::ReadPalFile(rtl::TFile& file) {
    // The block and the most colours it can ask for; a shorter file delivers fewer bytes.
    std::array<std::uint8_t, kPalBlockSize + kPalColoursSize> bytes{};
    const std::size_t got = file.BlockRead(bytes.data(), bytes.size());
    return ReadPalBlock(TDataReader({bytes.data(), got}));
}

TPaletteShortfall TResourceState::LoadPalFile(const std::string& name) {
    rtl::TFile file(name);
    file.Seek(kPalFileBlock);
    const TPaletteShortfall shortfall = ReadPalFile(file);
    file.Close();
    return shortfall;
}

TPaletteShortfall TResourceState::LoadPalBytes(std::span<const std::uint8_t> file) {
    const auto start = static_cast<std::size_t>(kPalFileBlock);
    return ReadPalBlock(
        TDataReader(file.size() > start ? file.subspan(start) : file.subspan(0, 0)));
}

TRgbColours RgbColours(const TPalette& palette) {
    TRgbColours colours{};
    for (std::size_t i = 0; i < 256; ++i)
        colours[i] = TRgb{0xFF000000} | TRgb{palette[i].Red} << 16 | TRgb{palette[i].Green} << 8 |
                     palette[i].Blue;
    return colours;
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
