// Writes the views, pictures and palette files that the Python tests read both through the
// module and through pixmoor-export, made by our encoder: every compression, row tables or
// none, signed shifts (at the ends of their range, and small in moved.v56), loops without cells,
// cells without pixels, partial palette blocks, the standalone prefixes and palette files of both
// record formats. Usage: pixmoor-python-fixtures FOLDER

#include "importing/Encoder.h"
#include "tests/TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using enc::TBytes;
using enc::TCellSpec;
using enc::TColour;
using testing_support::CountingCell;

// A cell of counting pixels with the given record values; run-length cells get a transparent
// run and a colour run on each row so that every kind of control byte occurs.
TCellSpec Cell(std::uint16_t width, std::uint16_t height, std::uint8_t compression,
               std::int16_t xShift, std::int16_t yShift, bool rowTable = false) {
    TCellSpec c = CountingCell(width, height, compression, rowTable);
    c.XShift = static_cast<std::uint16_t>(xShift);
    c.YShift = static_cast<std::uint16_t>(yShift);
    c.Transparent = 7;
    for (std::size_t y = 0; y < height && width >= 8; ++y) {
        for (std::size_t x = 0; x < 3; ++x)
            c.Pixels[y * width + x] = 7;
        for (std::size_t x = 3; x < 7; ++x)
            c.Pixels[y * width + x] = static_cast<std::uint8_t>(200 + y);
    }
    return c;
}

std::vector<TColour> Colours(int n, int seed) {
    std::vector<TColour> colours;
    for (int i = 0; i < n; ++i)
        colours.push_back({static_cast<std::uint8_t>(seed + i * 7),
                           static_cast<std::uint8_t>(seed * 3 + i * 11),
                           static_cast<std::uint8_t>(255 - i * 5), static_cast<std::uint8_t>(i)});
    return colours;
}

// The view's first loop has shifts at the ends of their range, or (moved) small ones, so that
// its cells share a small canvas.
TBytes Views(bool moved = false) {
    enc::TViewSpec v;
    v.MaxWidth = 12;
    v.MaxHeight = 5;
    const std::int16_t far = moved ? 6 : 32767;
    v.Loops = {
        {0,
         0,
         {Cell(5, 3, 0x00, -2, static_cast<std::int16_t>(-far - 1)), Cell(4, 2, 0x00, far, 3)}},
        {0, 1, {Cell(12, 4, 0x0A, 1, -1, true), Cell(9, 2, 0x8A, -5, 0), Cell(10, 3, 0x0A, 0, 0)}},
        {1, 0, {}},
        {3, 128, {Cell(3, 3, 0x01, 0, 0), Cell(0, 5, 0x00, -1, -1), Cell(4, 0, 0x0A, 2, 2)}},
    };
    enc::TPaletteBlock block = enc::PaletteBlock(16, Colours(6, 40));
    block.FourByte = false;
    block.Format = 2;
    block.DefaultFlag = 9;
    v.Palette = block;
    return enc::EncodeView(v);
}

TBytes Picture() {
    enc::TPictureSpec p;
    p.MaxWidth = 9;
    p.MaxHeight = 5;
    p.Cells = {Cell(3, 2, 0x00, -3, 4), Cell(9, 5, 0x0A, 0, -7), Cell(1, 1, 0x8A, 100, 0)};
    p.Palette = enc::PaletteBlock(250, Colours(10, 90));
    return enc::EncodePicture(p);
}

void Write(const std::filesystem::path& folder, const std::string& name, const TBytes& bytes) {
    enc::WriteFile((folder / name).string(), bytes);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixmoor-python-fixtures FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out / "standalone");
    const TBytes view = Views();
    const TBytes picture = Picture();
    Write(out, "cells.v56", view);
    Write(out, "cells.p56", picture);
    Write(out, "moved.v56", Views(true));
    Write(out / "standalone", "plus.v56", enc::StandaloneView(view, 16));
    Write(out / "standalone", "minus.v56", enc::StandaloneView(view, -16));
    Write(out / "standalone", "cells.p56", enc::StandalonePicture(picture));
    Write(out, "four.pal", enc::EncodePalFile(0, Colours(40, 3), false));
    Write(out, "three.pal", enc::EncodePalFile(10, Colours(12, 60), true, 5));
    return 0;
}
