#pragma once

// Images read back from files, before their colours become palette indices: what the PNG and GIF
// readers give and the sheet's cells are cut from.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imp {

struct TRgba {
    std::uint8_t Red = 0, Green = 0, Blue = 0, Alpha = 255;
    bool operator==(const TRgba&) const = default;
    bool Clear() const { return Alpha < 128; } // counts as the cell's transparent colour
};

// The grAb chunk of a PNG: the point of the image that is the cell's origin, from its top-left.
struct TGrab {
    std::int32_t X = 0, Y = 0;
};

// An image as stored: indexed (an index per pixel and the colours of the indices, alpha
// included), or a colour per pixel. Clear, where not empty, marks pixels that no frame painted
// (a GIF's canvas): those count as transparent whatever their stored value.
struct TInputImage {
    int Width = 0, Height = 0;
    bool Indexed = false;
    std::vector<std::uint8_t> Indices;
    std::vector<TRgba> Palette; // indexed: 256 entries, those past the image's own opaque black
    std::vector<TRgba> Colours;
    std::vector<std::uint8_t> Clear;
    std::optional<TGrab> Grab;

    std::size_t PixelCount() const {
        return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    }
    TRgba ColourAt(std::size_t i) const { return Indexed ? Palette[Indices[i]] : Colours[i]; }
    bool ClearAt(std::size_t i) const {
        return (!Clear.empty() && Clear[i] != 0) || ColourAt(i).Clear();
    }
};

// A whole file's bytes, refused unmade when it has more than maxBytes.
std::vector<std::uint8_t> ReadInputFile(const std::string& name, std::uint64_t maxBytes);

// Refuses an image of width x height above maxPixels, before anything is allocated for it.
void RequirePixels(std::uint64_t width, std::uint64_t height, std::uint64_t maxPixels);

// A PNG of any colour type and bit depth: palette images indexed (PLTE, with tRNS's alpha),
// the others as colours (tRNS applied, 16-bit samples cut to their high byte). Gamma and colour
// profiles are not applied: the stored values count. Its size is checked against maxPixels
// before its data is inflated, so data that would inflate past it stops there.
TInputImage ReadPng(std::span<const std::uint8_t> file, std::uint64_t maxPixels);

// The rectangle of image at (x, y) of width x height, which lies inside it.
TInputImage Crop(const TInputImage& image, int x, int y, int width, int height);

// The image shrunk scale times where each scale x scale block is one value (index, or colour
// with every clear colour counting as one); refused naming cell and the first block that is not.
TInputImage Unscaled(const TInputImage& image, int scale, const std::string& cell);

} // namespace imp
