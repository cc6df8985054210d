#include "exporting/Export.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/PaletteOut.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "exporting/Thumbnail.h"
#include "resources/ResourceKind.h"
#include "rtl/Path.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>

namespace exporting {

namespace {

using nlohmann::ordered_json;

// The shifts are signed offsets, as the sheet's JSON gives them.
ordered_json CellJson(const res::TCellRecord& c) {
    return {{"width", c.Width},   {"height", c.Height},           {"xShift", c.XShift},
            {"yShift", c.YShift}, {"transparent", c.Transparent}, {"compression", c.Compression}};
}

ordered_json CellList(res::TResourceState& state, int loop) {
    ordered_json cells = ordered_json::array();
    const int count = res::CountCells(state, loop);
    for (int c = 0; c < count; ++c)
        cells.push_back(CellJson(*res::ChooseCell(state, loop, c).Record));
    return cells;
}

ordered_json ViewInfo(res::TResourceState& state) {
    const res::TViewHeader header = state.ReadViewHeader();
    ordered_json loops = ordered_json::array();
    for (int l = 0; l < header.Loops; ++l) {
        const res::TViewLoop loop = state.ReadViewLoop(l);
        loops.push_back({{"cells", loop.Cells},
                         {"baseLoop", loop.BaseLoop},
                         {"mirrored", loop.Mirrored},
                         {"cellList", CellList(state, l)}});
    }
    return {{"kind", "view"},
            {"loops", header.Loops},
            {"maxWidth", header.MaxWidth},
            {"maxHeight", header.MaxHeight},
            {"loopList", std::move(loops)}};
}

ordered_json PictureInfo(res::TResourceState& state) {
    const res::TPicHeader header = state.ReadPicHeader();
    return {{"kind", "picture"},
            {"cells", header.Cells},
            {"maxWidth", header.MaxWidth},
            {"maxHeight", header.MaxHeight},
            {"cellList", CellList(state, 0)}};
}

// The chosen loop, clamped to the last one; a picture's cells are its only loop.
int ChosenLoop(const TExportOptions& options, const res::TResourceState& state) {
    res::RequireSomethingToShow(state);
    return std::min(options.Loop, res::CountLoops(state) - 1);
}

void WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool force) {
    ForFile(name, [&] { WriteFileAtomically(name, bytes, force); });
}

std::vector<std::uint8_t> ChosenImageBytes(const TExportOptions& options,
                                           res::TResourceState& state) {
    const TOutputFormat* format = ImageFormatOf(options.Output);
    switch (format ? format->Id : TFormatId::Bmp) {
    case TFormatId::Png: {
        const TCellFrame frame = DecodeChosenFrame(options, state);
        return EncodeIndexedPng(
            Scaled(frame.Image, options.Scale, options.MaxPixels), state.Palette,
            options.Transparent ? std::optional(frame.Transparent) : std::nullopt);
    }
    case TFormatId::Gif:
        return EncodeAnimatedGif(DecodeAnimationFrames(options, state), state.Palette,
                                 GifSettingsOf(options));
    default: // a bitmap is written straight from the bitmap stream
        break;
    }
    throw EFileError(options.Output, "Cannot tell the image format by this name: use " +
                                         ExtensionList(kUseCell | kUseAnimation));
}

// The bitmap is written from the stream the viewer hands its image control, as it stands.
void WriteChosenBitmap(const TExportOptions& options, res::TResourceState& state) {
    const std::size_t length = ForFile(options.Resource, [&] {
        const res::TCellImage image = DecodeChosenCell(options, state);
        return state.AssembleBitmap(image, state.BuildColourTable());
    });
    WriteOutput(options.Output, state.BitmapStream.Bytes().first(length), options.Force);
}

// Every file this run would write, checked before any work so that nothing is half done.
void RequireOutputsFree(const TExportOptions& options) {
    for (const std::string& name : OutputNames(options))
        ForFile(name, [&] { RequireFree(name, options.Force); });
}

// The first cell of the first loop (of a picture: its first cell), whatever the output's name.
void WriteThumbnail(const TExportOptions& options, res::TResourceState& state) {
    TExportOptions first = options;
    first.Loop = 0;
    first.Cell = 0;
    const auto bytes = ForFile(options.Resource, [&] {
        return EncodeThumbnail(DecodeChosenFrame(first, state), state.Palette, options.Thumbnail);
    });
    WriteOutput(options.Output, bytes, options.Force);
}

} // namespace

void WriteChosenImage(const TExportOptions& options, res::TResourceState& state) {
    if (options.Thumbnail > 0) {
        WriteThumbnail(options, state);
        return;
    }
    const TOutputFormat* format = ImageFormatOf(options.Output);
    if (format && format->Id == TFormatId::Bmp) {
        WriteChosenBitmap(options, state);
        return;
    }
    const auto bytes = ForFile(options.Resource, [&] { return ChosenImageBytes(options, state); });
    WriteOutput(options.Output, bytes, options.Force);
}

void WriteSheet(const TExportOptions& options, res::TResourceState& state) {
    const TSheet sheet = ForFile(options.Resource, [&] {
        const TSheetSettings settings{rtl::ExtractFileName(options.Sheet),
                                      res::KindName(state.Kind), options.Scale, options.MaxPixels};
        return BuildSheet(DecodeSheetRows(state), settings);
    });
    const auto png = ForFile(options.Sheet, [&] {
        return EncodeIndexedPng(sheet.Image, state.Palette,
                                options.Transparent ? std::optional(sheet.Background)
                                                    : std::nullopt);
    });
    WriteOutput(options.Sheet, png, options.Force);
    const std::string json = SheetJsonName(options.Sheet);
    WriteOutput(json, {reinterpret_cast<const std::uint8_t*>(sheet.Json.data()), sheet.Json.size()},
                options.Force);
}

void WritePaletteOut(const TExportOptions& options, const res::TResourceState& state) {
    const auto bytes = ForFile(options.PaletteOut,
                               [&] { return EncodePaletteAs(options.PaletteOut, state.Palette); });
    WriteOutput(options.PaletteOut, bytes, options.Force);
}

const TOutputFormat* ImageFormatOf(const std::string& name) {
    return FormatFor(name, kUseCell | kUseAnimation);
}

std::string SheetJsonName(const std::string& sheet) {
    return WithExt(sheet, ".json");
}

std::vector<std::string> OutputNames(const TExportOptions& options) {
    std::vector<std::string> names;
    for (const std::string& name :
         {options.Output, options.Sheet, options.Sheet.empty() ? "" : SheetJsonName(options.Sheet),
          options.PaletteOut})
        if (!name.empty()) names.push_back(name);
    return names;
}

std::string CollidingOutput(const TExportOptions& options) {
    std::set<std::filesystem::path> seen;
    for (const std::string& name : OutputNames(options)) {
        std::error_code ec;
        std::filesystem::path path = std::filesystem::weakly_canonical(name, ec);
        if (ec) path = std::filesystem::absolute(name, ec).lexically_normal();
        if (!seen.insert(path).second) return name;
    }
    return "";
}

res::LoadedKind ResourceKindOf(const TExportOptions& options) {
    if (options.Kind) return *options.Kind;
    if (const auto kind = res::KindFromFileName(options.Resource)) return *kind;
    throw EFileError(options.Resource,
                     "Cannot tell a view from a picture by this name: use --view or --picture");
}

void LoadPalettes(const TExportOptions& options, res::TResourceState& state) {
    for (const std::string& pal : options.Palettes)
        ForFile(pal, [&] { state.LoadPalFile(pal); });
}

void LoadResource(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    state.MaxFileBytes = options.MaxFileBytes;
    const res::LoadedKind kind = ResourceKindOf(options);
    ForFile(options.Resource, [&] {
        state.LoadResourceFile(kind, options.Resource, options.Standalone);
        state.ApplyEmbeddedPalette();
    });
}

void LoadForExport(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    LoadPalettes(options, state);
    if (!options.Resource.empty()) LoadResource(options, state);
}

std::string ResourceInfoJson(res::TResourceState& state) {
    return (state.Kind == res::lkView ? ViewInfo(state) : PictureInfo(state)).dump();
}

res::TCellImage DecodeChosenCell(const TExportOptions& options, res::TResourceState& state) {
    return res::DecodeChosenCell(state, options.Loop, options.Cell).Image;
}

TCellFrame DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state) {
    return DecodeFrame(state, options.Loop, options.Cell);
}

std::vector<TCellFrame> DecodeAnimationFrames(const TExportOptions& options,
                                              res::TResourceState& state) {
    const int loop = ChosenLoop(options, state);
    // Refused from the records, before any cell is decoded, at the size the frames are written.
    const std::uint64_t pixels = LoopPixels(state, loop);
    const auto scale = static_cast<std::uint64_t>(options.Scale);
    RequireHoldable(state, pixels);
    RequireWritten(pixels * scale * scale, options.MaxPixels, "Animation");
    std::vector<TCellFrame> frames = DecodeLoopFrames(state, loop);
    if (frames.empty()) throw res::EResourceError(res::ChooseCell(state, loop, 0).NothingReason);
    return frames;
}

std::vector<std::vector<TCellFrame>> DecodeSheetRows(res::TResourceState& state) {
    res::RequireSomethingToShow(state);
    const int loops = res::CountLoops(state);
    std::uint64_t pixels = 0;
    for (int l = 0; l < loops; ++l)
        pixels += LoopPixels(state, l);
    RequireHoldable(state, pixels);
    std::vector<std::vector<TCellFrame>> rows;
    for (int l = 0; l < loops; ++l)
        rows.push_back(DecodeLoopFrames(state, l));
    return rows;
}

TGifSettings GifSettingsOf(const TExportOptions& options) {
    return {options.DelayMs, options.Transparent, options.Scale, options.MaxPixels};
}

int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    try {
        RequireOutputsFree(options);
        res::TResourceState state;
        LoadForExport(options, state);
        if (options.Info) {
            out << ForFile(options.Resource, [&] { return ResourceInfoJson(state); }) << '\n';
            return 0;
        }
        if (!options.Output.empty()) WriteChosenImage(options, state);
        if (!options.Sheet.empty()) WriteSheet(options, state);
        if (!options.PaletteOut.empty()) WritePaletteOut(options, state);
        return 0;
    } catch (const EFileError& e) {
        err << ErrorLine(e) << '\n';
        return 1;
    }
}

} // namespace exporting
