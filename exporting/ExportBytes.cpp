/*
 * Turns the held resource into the bytes of an image, a sheet with its JSON or a palette, all in
 * memory. The image writers follow one path: indexes are clamped, sizes are checked from the
 * records where a limit applies, cells are decoded, and the encoder gets them with the state's
 * palette. The decoded cells are also handed back through a reference parameter, so that the
 * caller can look at them after the bytes are made. The resource and its palettes must therefore
 * be in the state before any of these is called.
 */
#include "exporting/ExportBytes.h"

#include "exporting/Cells.h"
#include "exporting/FileError.h"
#include "exporting/Gif.h"
#include "exporting/PaletteOut.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "exporting/Thumbnail.h"
#include "resources/Placement.h"
#include "resources/ResourceKind.h"

#include <algorithm>
#include <optional>

namespace exporting {

namespace {

// The chosen loop, clamped to the last one; a picture's cells are its only loop.
int ChosenLoop(const TExportOptions& options, const res::TResourceState& state) {
    // Comes before the count is used: with no loops the next line would give -1. Otherwise a Loop
    // of 9 among 4 loops gives 3.
    res::RequireSomethingToShow(state);
    return std::min(options.Loop, res::CountLoops(state) - 1);
}

// What tells options' OnCellDecoded of each cell decoded, done counting up to all; nothing
// without their OnCellDecoded.
std::function<void()> CellCounter(const TExportOptions& options, std::size_t& done,
                                  std::size_t all) {
    // The function returned holds references to options and done, so both must outlive it. As done
    // belongs to the caller, several counters made over the same one carry on a single count.
    if (!options.OnCellDecoded) return {};
    return [&options, &done, all] { options.OnCellDecoded(++done, all); };
}

// The transparent index a written image keys: the cell's, where options ask for it.
std::optional<std::uint8_t> KeyedIndex(bool transparent, std::uint8_t index) {
    return transparent ? std::optional(index) : std::nullopt;
}

} // namespace

res::TDecodedCell DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state) {
    res::TDecodedCell frame = res::DecodeChosenCell(state, options.Loop, options.Cell);
    // One cell is the whole job, hence 1 of 1. It is told only after the decoding, so a cell that
    // throws is not counted.
    if (options.OnCellDecoded) options.OnCellDecoded(1, 1);
    return frame;
}

std::vector<res::TDecodedCell> DecodeAnimationFrames(const TExportOptions& options,
                                                     res::TResourceState& state) {
    const int loop = ChosenLoop(options, state);
    // Refused from the records, before any cell is decoded, at the size the frames are written.
    RequireHoldable(state, LoopPixels(state, loop));
    // Scaling counts twice, across and down: a loop of 10,000 pixels at scale 3 is held against
    // the limit as 90,000.
    RequireFits(WrittenSize(kUseAnimation, options, state), options.MaxPixels);
    std::size_t done = 0;
    const auto all = static_cast<std::size_t>(res::CountCells(state, loop));
    std::vector<res::TDecodedCell> frames =
        DecodeLoopFrames(state, loop, CellCounter(options, done, all));
    // A loop without cells has nothing to encode; the reason given for its cell 0 becomes the
    // error's text.
    if (frames.empty()) throw res::EResourceError(res::ChooseCell(state, loop, 0).NothingReason);
    return frames;
}

// Refused from the records before any cell is decoded when the cells are too large to hold
// together or the sheet too large to write.
std::vector<std::vector<res::TDecodedCell>> DecodeSheetRows(const TExportOptions& options,
                                                            res::TResourceState& state) {
    res::RequireSomethingToShow(state);
    const int loops = res::CountLoops(state);
    // Summed over all loops, since every row is held at once until the sheet is built; loops that
    // fit one by one may not fit together.
    std::uint64_t pixels = 0;
    for (int l = 0; l < loops; ++l)
        pixels += LoopPixels(state, l);
    RequireHoldable(state, pixels);
    RequireFits(WrittenSize(kUseSheet, options, state), options.MaxPixels);
    // Both counts span the whole sheet, so progress does not start again with each row: loops of 3
    // and 5 cells run from 1 of 8 to 8 of 8.
    std::size_t all = 0, done = 0;
    for (int l = 0; l < loops; ++l)
        all += static_cast<std::size_t>(res::CountCells(state, l));
    std::vector<std::vector<res::TDecodedCell>> rows;
    for (int l = 0; l < loops; ++l)
        rows.push_back(DecodeLoopFrames(state, l, CellCounter(options, done, all)));
    return rows;
}

// Filled by position, so the order here must follow that of TGifSettings' members.
TGifSettings GifSettingsOf(const TExportOptions& options) {
    return {options.DelayMs, options.Transparent, options.Scale, options.MaxPixels};
}

TWrittenSize WrittenSize(TOutputUses use, const TExportOptions& options,
                         res::TResourceState& state) {
    // Widened before any product is taken, so that the sizes below are multiplied in 64 bits, not
    // in int.
    const auto scale = static_cast<std::uint64_t>(options.Scale);
    TWrittenSize size;
    if (use == kUseAnimation) {
        size.What = kAnimation;
        // Width and Height stay 0 here, and InAll makes RequireFits word its refusal by the total
        // alone.
        size.InAll = true;
        size.Pixels = LoopPixels(state, ChosenLoop(options, state)) * scale * scale;
        return size;
    }
    if (use == kUseSheet) {
        res::RequireSomethingToShow(state);
        std::vector<std::vector<TCellSize>> rows(static_cast<std::size_t>(res::CountLoops(state)));
        for (std::size_t l = 0; l < rows.size(); ++l)
            for (int c = 0; c < res::CountCells(state, static_cast<int>(l)); ++c) {
                const res::TCellRecord r = *res::ChooseCell(state, static_cast<int>(l), c).Record;
                rows[l].push_back({r.Width, r.Height});
            }
        // The layout is given the scale, so its width and height are not multiplied by it again
        // below.
        const TSheetLayout layout = LayOutSheet(rows, options.Scale);
        size.What = kSheet;
        size.Width = static_cast<std::uint64_t>(layout.Width);
        size.Height = static_cast<std::uint64_t>(layout.Height);
    } else if (const res::TChosenCell chosen = res::ChooseCell(state, options.Loop, options.Cell);
               chosen.Record) {
        // A cell of 40 by 30 at scale 3 gives 120 by 90, 10,800 pixels. Without a record the size
        // stays 0 by 0, which fits every limit, so it is left to the decoding to deal with a
        // missing cell.
        size.Width = chosen.Record->Width * scale;
        size.Height = chosen.Record->Height * scale;
    }
    size.Pixels = size.Width * size.Height;
    return size;
}

// A size equal to the limit still fits.
void RequireFits(const TWrittenSize& size, std::uint64_t maxPixels) {
    if (size.Fits(maxPixels)) return;
    if (size.InAll) throw EExportError(TooLargeInAllText(size.What, size.Pixels, maxPixels));
    throw EExportError(TooLargeSizeText(size.What, size.Width, size.Height, maxPixels));
}

std::vector<std::uint8_t> CellPng(const res::TDecodedCell& cell, int scale, std::uint64_t maxPixels,
                                  const res::TPalette& palette, bool transparent) {
    // The origin is counted in the cell's own pixels, so it is enlarged with the image: 12, 40 at
    // scale 2 is stated as 24, 80.
    const res::TCellOrigin origin = res::CellOrigin(cell.Record);
    return EncodeScaledPng(cell.Image, scale, maxPixels, palette,
                           KeyedIndex(transparent, cell.Record.Transparent),
                           TGrabOffset{origin.X * scale, origin.Y * scale});
}

// The bitmap is made as the viewer hands it to its image control.
std::vector<std::uint8_t> BitmapBytes(const TExportOptions& options, res::TResourceState& state,
                                      std::vector<res::TDecodedCell>& decoded) {
    // Decoded directly, not through DecodeChosenFrame, so OnCellDecoded is not called for a
    // bitmap.
    decoded.push_back(res::DecodeChosenCell(state, options.Loop, options.Cell));
    // Assembled first: the stream's bytes move as it grows.
    const std::size_t length = state.AssembleBitmap(decoded.back().Image, state.BuildColourTable());
    // Only the assembled length is taken, and it is copied out because the stream belongs to the
    // state and is used again by the next bitmap.
    const auto bytes = state.BitmapStream.Bytes().first(length);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> CellPngBytes(const TExportOptions& options, res::TResourceState& state,
                                       std::vector<res::TDecodedCell>& decoded) {
    // Enlarged, refused before decoding; at 1:1 the decoder's own limit says it first.
    if (options.Scale > 1) RequireFits(WrittenSize(kUseCell, options, state), options.MaxPixels);
    // Added before encoding, so the caller has the cell even when the encoder throws.
    decoded.push_back(DecodeChosenFrame(options, state));
    return CellPng(decoded.back(), options.Scale, options.MaxPixels, state.Palette,
                   options.Transparent);
}

std::vector<std::uint8_t> AnimationGifBytes(const TExportOptions& options,
                                            res::TResourceState& state,
                                            std::vector<res::TDecodedCell>& decoded) {
    std::vector<res::TDecodedCell> frames = DecodeAnimationFrames(options, state);
    std::vector<std::uint8_t> gif =
        EncodeAnimatedGif(frames, state.Palette, GifSettingsOf(options));
    // Moved only once the encoder has read them; if it throws, decoded is left as it was.
    std::move(frames.begin(), frames.end(), std::back_inserter(decoded));
    return gif;
}

std::vector<std::uint8_t> ChosenImageBytes(const TExportOptions& options,
                                           res::TResourceState& state,
                                           std::vector<res::TDecodedCell>& decoded) {
    // The mask keeps out formats that serve neither a cell nor an animation. The entry found then
    // leads to one of the writers above.
    const TOutputFormat* format = FormatFor(options.Output, kUseCell | kUseAnimation);
    if (!format)
        throw EFileError(options.Output,
                         NoFormatByNameText(ExtensionList(kUseCell | kUseAnimation)));
    return format->WriteImage(options, state, decoded);
}

std::vector<std::uint8_t> ThumbnailBytes(const TExportOptions& options, res::TResourceState& state,
                                         std::vector<res::TDecodedCell>& decoded) {
    // A copy, so the caller's chosen loop and cell stay as they are while the other settings carry
    // over.
    TExportOptions first = options;
    first.Loop = 0;
    first.Cell = 0;
    decoded.push_back(DecodeChosenFrame(first, state));
    return EncodeThumbnail(decoded.back(), state.Palette, options.Thumbnail);
}

TSheetBytes SheetBytes(const TExportOptions& options, const std::string& imageName,
                       res::TResourceState& state,
                       std::vector<std::vector<res::TDecodedCell>>& rows) {
    const TSheetSettings settings{imageName, res::KindName(state.Kind), options.Scale,
                                  options.MaxPixels, options.DelayMs};
    // Replaces what rows held, where the image writers add to decoded. It stands outside ForFile,
    // so a decoding error is not tied to the sheet's file.
    rows = DecodeSheetRows(options, state);
    TSheet sheet = BuildSheet(rows, settings);
    // The index keyed is the sheet's background, one for the whole image, not the transparent
    // index of any single cell.
    const auto encode = [&] {
        return EncodeIndexedPng(sheet.Image, state.Palette,
                                KeyedIndex(options.Transparent, sheet.Background));
    };
    // An encoder's failure concerns the sheet's file, where there is one.
    std::vector<std::uint8_t> png =
        options.Sheet.empty() ? encode() : ForFile(options.Sheet, encode);
    return {std::move(png), std::move(sheet.Json)};
}

std::vector<std::uint8_t> PaletteBytes(const std::string& name, const res::TResourceState& state) {
    return EncodePaletteAs(name, state.Palette);
}

} // namespace exporting
