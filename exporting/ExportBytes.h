#pragma once

// The bytes of an export, made in memory from the held resource as options say: what
// pixmoor-export writes to its files, what the window writes, and what Python hands out. The
// cells are decoded here, refused from their records first where they would not fit the limits.

#include "exporting/Formats.h"
#include "exporting/Options.h"
#include "exporting/Texts.h"
#include "resources/CellChoice.h"
#include "resources/ResourceState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace exporting {

// The chosen cell with its record values; the indexes clamped as the selection routines clamp.
res::TDecodedCell DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state);

// The frames of an animation: the chosen loop's cells for a view, every cell for a picture.
std::vector<res::TDecodedCell> DecodeAnimationFrames(const TExportOptions& options,
                                                     res::TResourceState& state);

// The rows of a sheet: one per loop of a view, one holding every cell of a picture; refused
// first when the sheet at options' scale would be larger than options' limit.
std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(const TExportOptions& options,
                                                            res::TResourceState& state);

TGifSettings GifSettingsOf(const TExportOptions& options);

// The size of the image that an export for use (kUseCell, kUseAnimation or kUseSheet) writes at
// options' scale, told from the records alone, before any cell is decoded: a cell's or a sheet's
// width and height, or an animation's frames' pixels in all. The writers refuse with it what
// does not fit the limit, and the window asks it before its dialog opens.
struct TWrittenSize {
    const char* What = kScaledImage; // what a refusal names
    std::uint64_t Width = 0, Height = 0;
    std::uint64_t Pixels = 0;
    bool InAll = false; // an animation's frames together: no one width and height
    bool Fits(std::uint64_t maxPixels) const { return Pixels <= maxPixels; }
};
TWrittenSize WrittenSize(TOutputUses use, const TExportOptions& options,
                         res::TResourceState& state);
// Refuses a size that does not fit maxPixels, in the exporter's words (--max-pixels named).
void RequireFits(const TWrittenSize& size, std::uint64_t maxPixels);

// A decoded cell as the PNG of a cell file: enlarged scale times (refused above maxPixels), its
// transparent colour keyed where asked, and its origin stated in a grAb chunk.
std::vector<std::uint8_t> CellPng(const res::TDecodedCell& cell, int scale, std::uint64_t maxPixels,
                                  const res::TPalette& palette, bool transparent);

// The image writers of the format table (see TImageWriter): the chosen cell as the bitmap the
// window shows (never enlarged or keyed), as a cell PNG, and the chosen loop as an animated GIF.
std::vector<std::uint8_t> BitmapBytes(const TExportOptions& options, res::TResourceState& state,
                                      std::vector<res::TDecodedCell>& decoded);
std::vector<std::uint8_t> CellPngBytes(const TExportOptions& options, res::TResourceState& state,
                                       std::vector<res::TDecodedCell>& decoded);
std::vector<std::uint8_t> AnimationGifBytes(const TExportOptions& options,
                                            res::TResourceState& state,
                                            std::vector<res::TDecodedCell>& decoded);

// -o's image in the format its name gives; a name of no image format is an error naming it.
std::vector<std::uint8_t> ChosenImageBytes(const TExportOptions& options,
                                           res::TResourceState& state,
                                           std::vector<res::TDecodedCell>& decoded);

// The first cell of the first loop (of a picture: its first cell) as a thumbnail of at most
// options.Thumbnail pixels a side.
std::vector<std::uint8_t> ThumbnailBytes(const TExportOptions& options, res::TResourceState& state,
                                         std::vector<res::TDecodedCell>& decoded);

// A sheet of every cell: the PNG and the JSON that names it imageName; rows are the cells
// decoded, as DecodeSheetRows gives them.
struct TSheetBytes {
    std::vector<std::uint8_t> Png;
    std::string Json;
};
TSheetBytes SheetBytes(const TExportOptions& options, const std::string& imageName,
                       res::TResourceState& state,
                       std::vector<std::vector<res::TDecodedCell>>& rows);

// The 256 colours in force in the format that name's extension gives.
std::vector<std::uint8_t> PaletteBytes(const std::string& name, const res::TResourceState& state);

} // namespace exporting
