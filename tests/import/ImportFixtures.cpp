/*
 * Builds five small view and picture files in memory and writes them to a folder. Cell makes the
 * pixels, which View gathers into two loops and Picture into one list; both add the same palette
 * block and hand their spec to the encoder. WriteImportFixtures varies compression and row table
 * over one set of loops and wraps the raw view once more as the standalone file.
 */
#include "ImportFixtures.h"

#include "TestFiles.h"

#include <vector>

namespace import_testing {

namespace {

using enc::TBytes;
using enc::TCellSpec;

constexpr std::uint8_t kTransparent = 7;

// Entry 9 has entry 4's colour.
std::vector<enc::TColour> Colours() {
    std::vector<enc::TColour> colours = testing_support::DistinctColours();
    colours[9] = colours[4];
    return colours;
}

// A cell of counting pixels with a transparent run and a colour run on each row, and both
// entries of the shared colour.
TCellSpec Cell(std::uint16_t width, std::uint16_t height, std::uint8_t compression,
               std::int16_t xShift, std::int16_t yShift, bool rowTable) {
    TCellSpec c = testing_support::CountingCell(width, height, compression, rowTable);
    // The spec holds shifts unsigned, so -2 is stored as 0xFFFE and must be read back as signed.
    c.XShift = static_cast<std::uint16_t>(xShift);
    c.YShift = static_cast<std::uint16_t>(yShift);
    c.Transparent = kTransparent;
    for (std::size_t y = 0; y < height; ++y) {
        // The next four writes need a width of at least 4; the narrowest cell made below is 8
        // wide.
        std::uint8_t* row = c.Pixels.data() + y * width;
        row[0] = row[1] = kTransparent;
        // Indices 4 and 9 show the same colour, so a match by colour alone cannot tell which of
        // them a pixel had.
        row[2] = 4;
        row[3] = 9;
        for (std::size_t x = 4; x < 8 && x < width; ++x)
            row[x] = static_cast<std::uint8_t>(200 + y);
    }
    return c;
}

std::vector<enc::TLoopSpec> Loops(std::uint8_t compression, bool rowTable) {
    return {{0,
             0,
             {Cell(9, 4, compression, -2, 3, rowTable), Cell(12, 5, compression, 4, -1, rowTable)}},
            {0,
             0,
             {Cell(10, 3, compression, 0, 0, rowTable), Cell(8, 6, compression, 1, 2, rowTable),
              Cell(11, 4, compression, -3, 0, rowTable)}}};
}

TBytes View(std::uint8_t compression, bool rowTable) {
    enc::TViewSpec v;
    v.MaxWidth = 12;
    v.MaxHeight = 6;
    v.Loops = Loops(compression, rowTable);
    v.Palette = enc::PaletteBlock(0, Colours());
    return enc::EncodeView(v);
}

TBytes Picture() {
    enc::TPictureSpec p;
    p.MaxWidth = 12;
    p.MaxHeight = 6;
    p.Cells = {Cell(9, 4, 0, 0, 0, false), Cell(12, 5, 0, 3, -2, false),
               Cell(10, 3, 0, 0, 4, false)};
    p.Palette = enc::PaletteBlock(0, Colours());
    return enc::EncodePicture(p);
}

} // namespace

void WriteImportFixtures(const std::string& folder) {
    enc::WriteFile(folder + "/raw.v56", View(0x00, false));
    enc::WriteFile(folder + "/rle.v56", View(0x0A, false));
    enc::WriteFile(folder + "/rle-rows.v56", View(0x0A, true));
    enc::WriteFile(folder + "/picture.p56", Picture());
    enc::WriteFile(folder + "/standalone.v56", enc::StandaloneView(View(0x00, false)));
}

} // namespace import_testing
