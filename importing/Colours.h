#pragma once

// Turning an image's colours back into palette indices, keeping the indices an editor left alone.

#include "importing/Images.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imp {

struct TColourTarget {
    const res::TPalette* Palette = nullptr;    // the colours in force
    const res::TCellImage* Original = nullptr; // the cell as it is, where there is one
    std::uint8_t Transparent = 0;              // the cell's transparent colour
    bool Nearest = false;                      // colours not in the palette take the nearest
    std::string Cell;                          // the cell's name in messages
    // How the caller's user asks for the nearest colours, named where a colour is refused.
    std::string NearestOption = "--nearest";
};

struct TIndexedCell {
    std::vector<std::uint8_t> Pixels;
    std::vector<std::string> Warnings;
};

// The image's pixels as indices of the palette in force. Clear pixels take the transparent
// colour. An indexed image whose colours equal the palette's at every index it uses keeps its
// indices. Otherwise each colour is looked up exactly: where it stands at several indices, a
// pixel keeps the original cell's index at its place if that index has the colour, else takes
// the lowest; an indexed image mapped so is warned of as reordered. A colour not in the palette
// is an error naming the cell, the count, the first pixel and the nearest entry; with Nearest
// it takes the nearest entry other than the transparent colour (Oklab distance), with a warning
// of the count and the farthest distance.
TIndexedCell ToIndices(const TInputImage& image, const TColourTarget& target);

// The Oklab distance between two colours, for the nearest entry.
double ColourDistance(TRgba a, TRgba b);

} // namespace imp
