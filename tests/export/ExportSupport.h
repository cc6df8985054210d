#pragma once

// Running the exporter and reading its images back with the libraries that wrote them.

#include "TestFiles.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace export_testing {

using testing_support::Shell;
using testing_support::TRun;
// Runs the exporter through the shell with these arguments.
TRun Export(const std::string& args);

using TRgb = std::array<std::uint8_t, 3>;

struct TPng {
    std::uint32_t Width = 0, Height = 0;
    int ColourType = 0, BitDepth = 0;
    std::vector<TRgb> Plte;
    std::optional<std::vector<std::uint8_t>> Trns;   // the alpha values of a tRNS chunk
    std::vector<std::uint8_t> Pixels;                // the stored values, one byte per pixel
    std::vector<std::string> Chunks;                 // the chunk types, in the file's order
    std::optional<std::array<std::int32_t, 2>> Grab; // a grAb chunk's x and y, as libspng reads it
};
TPng ReadPng(const std::string& name);

struct TGifFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
    int DelayCs = 0, Transparent = -1, Disposal = 0;
};

struct TGif {
    int Width = 0, Height = 0;
    std::vector<TRgb> Colours; // the global colour table
    bool LoopsForever = false; // a NETSCAPE2.0 block with loop count 0
    std::vector<TGifFrame> Frames;
};
TGif ReadGif(const std::string& name);

using testing_support::DistinctColours;
// 256 greys: colour i is (i, i, i), the palette that tempts writers into a greyscale PNG.
std::vector<enc::TColour> GreyColours();
std::vector<TRgb> AsRgb(const std::vector<enc::TColour>& colours);

// A raw cell of the given pixels, transparent colour and shifts (stored as 16-bit values).
enc::TCellSpec RawCell(std::uint16_t width, std::uint16_t height, std::vector<std::uint8_t> pixels,
                       std::uint8_t transparent = 0, int xShift = 0, int yShift = 0);

// A view of these loops with all 256 colours as its palette block.
enc::TBytes ViewOf(std::vector<enc::TLoopSpec> loops,
                   const std::vector<enc::TColour>& colours = DistinctColours());
enc::TBytes PictureOf(std::vector<enc::TCellSpec> cells,
                      const std::vector<enc::TColour>& colours = DistinctColours());

// Every ordinary file under folder, by path relative to it, with its bytes.
std::vector<std::pair<std::string, enc::TBytes>> FilesUnder(const std::string& folder);

} // namespace export_testing
