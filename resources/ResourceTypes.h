#pragma once

#include "resources/DataReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace res {

// One palette colour: the flag is carried along from the source but never used for drawing.
struct TPalEntry {
    std::uint8_t Flag = 0;
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
};
using TPalette = std::array<TPalEntry, 256>;

// A colour as 0xAARRGGBB, the layout of a 32-bit ARGB pixel (as Qt's QRgb has it).
using TRgb = std::uint32_t;
using TRgbColours = std::array<TRgb, 256>;
// The palette's 256 colours, opaque.
TRgbColours RgbColours(const TPalette& palette);

// What a palette source lacked: the colours of its range (within 0..255) that its data ends
// before, wholly or in part, which keep what they held; or the block that declares them, cut
// short, so that nothing was read.
struct TPaletteShortfall {
    bool BlockCut = false;
    int MissingColours = 0;
    int Colours = 0; // the range the block declares
    bool Any() const { return BlockCut || MissingColours > 0; }
};

// 256 records of blue, green, red and a zero byte: the colour table of an 8-bit bitmap.
using TColourTable = std::array<std::uint8_t, 1024>;

enum class LoadedKind : std::uint8_t { lkNone = 0, lkPicture = 1, lkView = 2 };
using enum LoadedKind;

// A reference into FileData: an offset, or unset. Never a pointer, so replacing FileData cannot
// leave it dangling; every use goes through TDataReader, which checks it.
using TDataRef = std::optional<TOffset>;

struct TViewHeader {
    std::uint16_t LoopTable = 0; // the loop table starts at this value + 2
    std::uint8_t Loops = 0;
    std::uint32_t PalOffset = 0;
    std::uint8_t LoopRecordSize = 0;
    std::uint8_t CellRecordSize = 0;
    std::uint16_t MaxWidth = 0;
    std::uint16_t MaxHeight = 0;
};

struct TViewLoop {
    std::uint8_t BaseLoop = 0;
    std::uint8_t Mirrored = 0;
    std::uint8_t Cells = 0;
    std::uint32_t CellTable = 0;
};

// Compression values of a view cell.
enum : std::uint8_t { ccRaw = 0x00, ccRunLength = 0x0A, ccRunLengthAlt = 0x8A };
inline bool IsRunLength(std::uint8_t compression) {
    return compression == ccRunLength || compression == ccRunLengthAlt;
}

struct TViewCell {
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint16_t XShift = 0;
    std::uint16_t YShift = 0;
    std::uint8_t Transparent = 0;
    std::uint8_t Compression = 0;
    std::uint32_t PixelsOffset = 0;   // A: raw pixels, or the control stream
    std::uint32_t LiteralOffset = 0;  // B: the literal stream
    std::uint32_t RowTableOffset = 0; // C: the row offset table, 0 for none
};

// The label fields of a cell record, each unset where its bytes lie outside the data.
struct TCellFields {
    std::optional<std::uint16_t> Width, Height, XShift, YShift;
    std::optional<std::uint8_t> Transparent, Compression;
};

struct TPicHeader {
    std::uint16_t CellTable = 0;
    std::uint16_t Cells = 0;
    std::uint16_t CellRecordSize = 0;
    std::uint32_t PalOffset = 0;
    std::uint16_t MaxWidth = 0;
    std::uint16_t MaxHeight = 0;
};

struct TPicCell {
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t Transparent = 0;
    std::uint8_t Compression = 0;
    std::uint32_t PixelsOffset = 0;
    std::uint16_t XShift = 0;
    std::uint16_t YShift = 0;
};

// The largest cell, in pixels, that is decoded unless the caller sets another limit: 8192 x 8192.
inline constexpr std::uint64_t kDefaultMaxCellPixels = 64ull * 1024 * 1024;

// The largest picture or view file that is read unless the caller sets another limit: 128 MiB,
// twice the raw pixels of the largest cell above. A file is read whole, so its size would
// otherwise decide the memory used; a larger one is refused before anything is read.
inline constexpr std::uint64_t kDefaultMaxFileBytes = 128ull * 1024 * 1024;

// The bound on a cell's decoding work, per pixel and per byte of the loaded data: at most 6 steps
// per pixel and 9 per byte, as the run-length decoder's opening comment proves.
inline constexpr std::uint64_t kDecodeStepsPerUnit = 9;

// Frees a cell image's pixel block, unless a caller lent it.
struct TPixelBlockRelease {
    bool Owned = true;
    void operator()(std::uint8_t* block) const {
        if (Owned) std::default_delete<std::uint8_t[]>()(block);
    }
};

// One cell's pixels, top row first, each an index into the palette. The block has room for
// kCellSlack bytes past the last pixel so that decoders may store in wide, fixed-size chunks;
// those bytes are never part of the image. Decoders write every pixel, so the block is not
// cleared on allocation: the result is that of a zero-filled block.
struct TCellImage {
    static constexpr std::size_t kCellSlack = 128;

    // No pixels (0 x 0), as an image that is yet to be filled in.
    TCellImage() = default;
    // Refuses a cell of more than maxPixels pixels, before allocating anything.
    TCellImage(std::int32_t width, std::int32_t height, std::uint64_t maxPixels);
    // The same over a block that the caller owns and keeps while the image lives, of at least
    // width x height + kCellSlack bytes: decoding then fills the caller's memory, with no copy.
    TCellImage(std::int32_t width, std::int32_t height, std::uint64_t maxPixels,
               std::span<std::uint8_t> block);

    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::unique_ptr<std::uint8_t[], TPixelBlockRelease> Pixels;
    // Pixels that the data ended before: decoding left them 0. 0 for a whole cell.
    std::uint64_t MissingPixels = 0;
    // The work decoding took: rows, control bytes used and control bytes searched. It stays
    // within kDecodeStepsPerUnit x (pixels + the data's bytes) for any data, which the fuzz
    // targets check.
    std::uint64_t DecodeSteps = 0;

    std::size_t PixelCount() const {
        return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    }
    std::span<const std::uint8_t> PixelSpan() const { return {Pixels.get(), PixelCount()}; }
    bool Empty() const { return Width == 0 || Height == 0; }
    std::uint8_t* Row(std::int32_t y) {
        return Pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width);
    }
};

// Copies width x height bytes from offset into the image (a raw cell); pixels past the end of the
// data are 0 and counted as missing.
void CopyRawPixels(const TDataReader& data, TOffset offset, TCellImage& image);

} // namespace res
