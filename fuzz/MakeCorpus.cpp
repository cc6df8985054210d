// Writes the seed corpus of the fuzz targets, one folder per target, with our encoder: valid
// views, pictures, palette blocks and palette files of every shape the formats know; and sheets
// as the exporter writes them, for the importer.
// Usage: pixmoor-make-fuzz-corpus FOLDER

#include "exporting/Export.h"
#include "exporting/ExportBytes.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "importing/Encoder.h"
#include "resources/ResourceKind.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using enc::TBytes;
using enc::TCellSpec;
using enc::TColour;

// The other pixel values that Cell writes start at 40, so in cells as small as these no coloured
// pixel takes this index by chance.
constexpr std::uint8_t kTransparent = 9;

// A cell with a transparent run, a colour run and literal pixels on each row, so that the
// run-length encoder uses every kind of control byte.
TCellSpec Cell(std::uint16_t width, std::uint16_t height, std::uint8_t compression,
               bool rowTable = false) {
    TCellSpec c;
    c.Width = width;
    c.Height = height;
    c.Compression = compression;
    c.RowTable = rowTable;
    c.Transparent = kTransparent;
    c.XShift = 1;
    c.YShift = 2;
    // Row 0 of a cell 12 wide is 9 three times, 40 four times, then 121, 124, 127, 130, 133. A
    // cell at most 3 wide is transparent throughout, and one at most 7 wide has no literal pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            c.Pixels.push_back(static_cast<std::uint8_t>(x < 3   ? kTransparent
                                                         : x < 7 ? 40 + y
                                                                 : 100 + x * 3 + y));
    return c;
}

// The parts of a colour follow different formulas, so swapped or shifted bytes change the result.
// Values wrap at 256: for i = 29 the first part is 261, stored as 5.
std::vector<TColour> Colours(int n) {
    std::vector<TColour> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back({static_cast<std::uint8_t>(i * 9), static_cast<std::uint8_t>(i * 5),
                           static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i)});
    return colours;
}

// Every shape of embedded palette block.
std::vector<std::pair<std::string, enc::TPaletteBlock>> Blocks() {
    enc::TPaletteBlock four = enc::PaletteBlock(0, Colours(8));
    enc::TPaletteBlock three = enc::PaletteBlock(16, Colours(6));
    three.FourByte = false;
    three.DefaultFlag = 7;
    // Copied after three has been changed, so it keeps the three-byte records and the default flag
    // 7 and differs in the format alone.
    enc::TPaletteBlock formatTwo = three;
    formatTwo.Format = 2;
    // Ten colours from entry 250 would reach 259, but a palette ends at 255, so only the first six
    // have a place.
    enc::TPaletteBlock top = enc::PaletteBlock(250, Colours(10));
    enc::TPaletteBlock skip = enc::PaletteBlock(3, Colours(4));
    skip.SkipWords = 5;
    enc::TPaletteBlock none;
    none.SkipWords = 0;
    // The order matters: ViewSeeds takes the block at index 1 and PictureSeeds the one at index 0
    // for their standalone and palette-file seeds.
    return {{"four-byte", four}, {"three-byte", three}, {"format-2", formatTwo},
            {"top-end", top},    {"skip-words", skip},  {"no-colours", none}};
}

// The option bytes that end a view or picture seed, written in the order of the fields, so Flags
// is the very last byte. PaletteLength counts units of five bytes.
struct TTail {
    std::uint8_t PaletteLength = 0, Cell = 0, Loop = 0, Flags = 0;
};
// Bits of TTail::Flags, which may be combined. Callers pass kStandalone themselves, while Seed
// adds kPaletteFirst when it is given a palette file.
constexpr std::uint8_t kStandalone = 1, kPaletteFirst = 2;

// A view or picture seed: optional palette file, the resource, then the option bytes.
TBytes Seed(const TBytes& resource, TTail tail, const TBytes& paletteFile = {}) {
    TBytes b = paletteFile;
    if (!paletteFile.empty()) {
        tail.Flags |= kPaletteFirst;
        // The length is rounded up to whole units and the file padded with zeros to match, so that
        // the resource starts exactly at PaletteLength * 5. A file of 37 bytes gives (37 + 4) / 5
        // = 8 units, 40 bytes, 3 of them padding. One byte holds the count, so a palette file may
        // have at most 1275 bytes.
        tail.PaletteLength = static_cast<std::uint8_t>((paletteFile.size() + 4) / 5);
        b.resize(std::size_t{tail.PaletteLength} * 5, 0);
    }
    b.insert(b.end(), resource.begin(), resource.end());
    b.insert(b.end(), {tail.PaletteLength, tail.Cell, tail.Loop, tail.Flags});
    return b;
}

using TSeeds = std::vector<std::pair<std::string, TBytes>>;

TSeeds ViewSeeds() {
    TSeeds seeds;
    // Builds and encodes a view around the given loops. The maximum of 12 by 4 covers the largest
    // cell used below; a larger cell needs these numbers raised too.
    auto view = [](std::vector<enc::TLoopSpec> loops, std::optional<enc::TPaletteBlock> pal = {}) {
        enc::TViewSpec v;
        v.Loops = std::move(loops);
        v.MaxWidth = 12;
        v.MaxHeight = 4;
        v.Palette = std::move(pal);
        return enc::EncodeView(v);
    };
    seeds.push_back({"raw", Seed(view({{0, 0, {Cell(5, 3, 0x00), Cell(4, 2, 0x00)}}}), {})});
    seeds.push_back({"rle", Seed(view({{0, 0, {Cell(12, 3, 0x0A)}}}), {})});
    seeds.push_back({"rle-rows", Seed(view({{0, 0, {Cell(12, 4, 0x0A, true)}}}), {})});
    seeds.push_back({"rle-8a", Seed(view({{1, 1, {Cell(9, 2, 0x8A, true)}}}), {})});
    seeds.push_back({"other-compression", Seed(view({{0, 0, {Cell(3, 3, 0x01)}}}), {})});
    // The middle loop has no cells, and the tail names cell 5 of loop 7, although there are three
    // loops with at most two cells each.
    seeds.push_back({"loops", Seed(view({{0, 0, {Cell(4, 2, 0x0A), Cell(8, 2, 0x0A, true)}},
                                         {0, 1, {}},
                                         {2, 0, {Cell(2, 2, 0x00)}}}),
                                   {0, 5, 7, 0})});
    seeds.push_back({"no-loops", Seed(view({}), {})});
    // Rows that start one byte apart in 64 KiB of control bytes that write nothing.
    seeds.push_back({"idle-rows", Seed(enc::IdleRowsView(64 * 1024, true, 2000), {})});
    for (const auto& [name, block] : Blocks())
        seeds.push_back({"palette-" + name, Seed(view({{0, 0, {Cell(8, 2, 0x0A)}}}, block), {})});
    // Shared by the standalone seeds and the palette-file seed, so the last of these carries both
    // a palette file and an embedded three-byte block.
    const TBytes small = view({{0, 0, {Cell(10, 2, 0x0A, true)}}}, Blocks()[1].second);
    seeds.push_back({"standalone", Seed(enc::StandaloneView(small), {0, 0, 0, kStandalone})});
    seeds.push_back(
        {"standalone-plus", Seed(enc::StandaloneView(small, 16), {0, 0, 0, kStandalone})});
    seeds.push_back(
        {"standalone-minus", Seed(enc::StandaloneView(small, -16), {0, 0, 0, kStandalone})});
    seeds.push_back(
        {"palette-file-first", Seed(small, {}, enc::EncodePalFile(0, Colours(5), false))});
    return seeds;
}

TSeeds PictureSeeds() {
    TSeeds seeds;
    // The counterpart of the view builder above: 9 by 5 is the size of the largest cell that the
    // seeds below pass in.
    auto picture = [](std::vector<TCellSpec> cells, std::optional<enc::TPaletteBlock> pal = {}) {
        enc::TPictureSpec p;
        p.Cells = std::move(cells);
        p.MaxWidth = 9;
        p.MaxHeight = 5;
        p.Palette = std::move(pal);
        return enc::EncodePicture(p);
    };
    seeds.push_back({"one-cell", Seed(picture({Cell(6, 3, 0x00)}), {})});
    // The tail asks for cell 9 where the picture has three.
    seeds.push_back({"cells", Seed(picture({Cell(3, 2, 0x00), Cell(9, 5, 0x0A), Cell(1, 1, 0x8A)}),
                                   {0, 9, 0, 0})});
    seeds.push_back({"no-cells", Seed(picture({}), {})});
    for (const auto& [name, block] : Blocks())
        seeds.push_back({"palette-" + name, Seed(picture({Cell(4, 2, 0x00)}, block), {})});
    const TBytes small = picture({Cell(5, 2, 0x00)}, Blocks()[0].second);
    seeds.push_back({"standalone", Seed(enc::StandalonePicture(small), {0, 0, 0, kStandalone})});
    seeds.push_back(
        {"palette-file-first", Seed(small, {}, enc::EncodePalFile(200, Colours(3), true, 4))});
    return seeds;
}

TSeeds PalFileSeeds() {
    // Most seeds come straight from the encoder. Two are valid files with one byte overwritten
    // afterwards, and the last is 30 equal bytes, too few to reach even the byte at 32 that the
    // format-2 seed patches.
    return {{"four-byte", enc::EncodePalFile(0, Colours(16), false)},
            {"three-byte", enc::EncodePalFile(32, Colours(16), true, 5)},
            {"format-2",
             [] {
                 TBytes b = enc::EncodePalFile(1, Colours(4), false);
                 b[32] = 2;
                 return b;
             }()},
            {"top-end", enc::EncodePalFile(250, Colours(10), false)},
            {"count-past-data", enc::EncodePalFile(0, Colours(3), true, 0, 40)},
            {"byte-26-set",
             [] {
                 TBytes b = enc::EncodePalFile(8, Colours(2), false);
                 b[26] = 0x11;
                 return b;
             }()},
            {"short", TBytes(30, 1)}};
}

// A palette block inside some other bytes, then its offset as four little-endian bytes.
TSeeds EmbeddedPaletteSeeds() {
    TSeeds seeds;
    for (const auto& [name, block] : Blocks()) {
        // Seven filler bytes put the block at offset 7, which is the offset appended below; the
        // two numbers must change together.
        TBytes b(7, 0xEE);
        const TBytes encoded = enc::EncodePaletteBlock(block);
        b.insert(b.end(), encoded.begin(), encoded.end());
        b.insert(b.end(), {7, 0, 0, 0});
        seeds.push_back({name, b});
    }
    return seeds;
}

// A sheet of the resource as the exporter writes it: the JSON's length (two bytes, little-endian),
// the JSON, the PNG, then the option byte (1: the nearest colours).
TBytes SheetSeed(const TBytes& resource, res::LoadedKind kind, int scale, bool transparent,
                 std::uint8_t options) {
    res::TResourceState state;
    state.LoadBytes(kind, resource, false);
    // Must come before the sheet's PNG is encoded, since that takes its colours from
    // state.Palette.
    state.ApplyEmbeddedPalette();
    const exporting::TSheet sheet =
        exporting::BuildSheet(exporting::DecodeSheetRows(exporting::TExportOptions{}, state),
                              {"s.png", res::KindName(kind), scale, res::kDefaultMaxCellPixels});
    // Only a transparent sheet passes its background index to the PNG encoder.
    const TBytes png = exporting::EncodeIndexedPng(
        sheet.Image, state.Palette, transparent ? std::optional(sheet.Background) : std::nullopt);
    // The length has two bytes, so the JSON must stay below 65536 bytes. For 700 bytes they are
    // 188 and 2, as 2 * 256 + 188 = 700.
    TBytes b(2 + sheet.Json.size());
    b[0] = static_cast<std::uint8_t>(sheet.Json.size());
    b[1] = static_cast<std::uint8_t>(sheet.Json.size() >> 8);
    std::copy(sheet.Json.begin(), sheet.Json.end(), b.begin() + 2);
    b.insert(b.end(), png.begin(), png.end());
    b.push_back(options);
    return b;
}

TSeeds ImportSheetSeeds() {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {Cell(5, 3, 0x00), Cell(4, 2, 0x00)}}, {0, 0, {Cell(12, 4, 0x0A, true)}}};
    // All 256 entries are filled, so whatever index a cell holds has a colour from the block.
    v.Palette = enc::PaletteBlock(0, Colours(256));
    const TBytes view = enc::EncodeView(v);
    enc::TPictureSpec p;
    p.Cells = {Cell(6, 3, 0x00), Cell(3, 2, 0x00)};
    p.Palette = enc::PaletteBlock(0, Colours(256));
    const TBytes picture = enc::EncodePicture(p);
    // The nearest seed differs from the first one only in its option byte, so the same sheet is
    // offered to both ways of mapping colours.
    return {{"view", SheetSeed(view, res::lkView, 1, false, 0)},
            {"view-scale-2-transparent", SheetSeed(view, res::lkView, 2, true, 0)},
            {"view-nearest", SheetSeed(view, res::lkView, 1, false, 1)},
            {"picture", SheetSeed(picture, res::lkPicture, 1, false, 0)}};
}

// Seed names become file names, so they must be unique within a target. A folder that already
// exists is kept, with any files of other names still in it.
void WriteAll(const std::filesystem::path& folder, const TSeeds& seeds) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : seeds)
        enc::WriteFile((folder / name).string(), bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixmoor-make-fuzz-corpus FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // The folders are independent of each other, one for each kind of input. An error thrown while
    // making or writing one is not caught here, so the folders after it are not written.
    WriteAll(out / "view", ViewSeeds());
    WriteAll(out / "picture", PictureSeeds());
    WriteAll(out / "pal_file", PalFileSeeds());
    WriteAll(out / "embedded_palette", EmbeddedPaletteSeeds());
    WriteAll(out / "import_sheet", ImportSheetSeeds());
    return 0;
}
