#include "exporting/Export.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/PaletteOut.h"
#include "exporting/Png.h"
#include "exporting/Sheet.h"
#include "rtl/Path.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

namespace exporting {

namespace {

using nlohmann::ordered_json;

template <typename TCell> ordered_json CellJson(const TCell& c) {
    return {{"width", c.Width},   {"height", c.Height},           {"xShift", c.XShift},
            {"yShift", c.YShift}, {"transparent", c.Transparent}, {"compression", c.Compression}};
}

ordered_json ViewInfo(res::TResourceState& state) {
    const res::TViewHeader header = state.ReadViewHeader();
    ordered_json loops = ordered_json::array();
    for (int l = 0; l < header.Loops; ++l) {
        const res::TViewLoop loop = state.ReadViewLoop(l);
        ordered_json cells = ordered_json::array();
        for (int c = 0; c < loop.Cells; ++c)
            cells.push_back(CellJson(*state.SelectViewCell(l, c)));
        loops.push_back({{"cells", loop.Cells},
                         {"baseLoop", loop.BaseLoop},
                         {"mirrored", loop.Mirrored},
                         {"cellList", std::move(cells)}});
    }
    return {{"kind", "view"},
            {"loops", header.Loops},
            {"maxWidth", header.MaxWidth},
            {"maxHeight", header.MaxHeight},
            {"loopList", std::move(loops)}};
}

ordered_json PictureInfo(const res::TResourceState& state) {
    const res::TPicHeader header = state.ReadPicHeader();
    ordered_json cells = ordered_json::array();
    for (int c = 0; c < header.Cells; ++c)
        cells.push_back(CellJson(*state.SelectPictureCell(c)));
    return {{"kind", "picture"},
            {"cells", header.Cells},
            {"maxWidth", header.MaxWidth},
            {"maxHeight", header.MaxHeight},
            {"cellList", std::move(cells)}};
}

// The chosen loop of the held view, clamped to the last one.
int ChosenLoop(const TExportOptions& options, const res::TResourceState& state) {
    const int loops = state.ReadViewHeader().Loops;
    if (loops == 0) throw res::EResourceError("The view has no loops");
    return std::min(options.Loop, loops - 1);
}

int PictureCells(const res::TResourceState& state) {
    const int cells = state.ReadPicHeader().Cells;
    if (cells == 0) throw res::EResourceError("The picture has no cells");
    return cells;
}

std::vector<TCellFrame> AllPictureFrames(const res::TResourceState& state) {
    std::vector<TCellFrame> frames = DecodePictureFrames(state);
    if (frames.empty()) throw res::EResourceError("The picture has no cells");
    return frames;
}

void WriteOutput(const std::string& name, std::span<const std::uint8_t> bytes, bool force) {
    ForFile(name, [&] { WriteFileAtomically(name, bytes, force); });
}

std::vector<std::uint8_t> ChosenImageBytes(const TExportOptions& options,
                                           res::TResourceState& state) {
    switch (ImageFormatOf(options.Output)) {
    case TImageFormat::Png: {
        const TCellFrame frame = DecodeChosenFrame(options, state);
        return EncodeIndexedPng(
            Scaled(frame.Image, options.Scale, options.MaxPixels), state.Palette,
            options.Transparent ? std::optional(frame.Transparent) : std::nullopt);
    }
    case TImageFormat::Gif:
        return EncodeAnimatedGif(DecodeAnimationFrames(options, state), state.Palette,
                                 GifSettingsOf(options));
    case TImageFormat::Bmp: // written straight from the bitmap stream
    case TImageFormat::Unknown:
        break;
    }
    throw EFileError(options.Output,
                     "Cannot tell the image format by this name: use .bmp, .png or .gif");
}

// The bitmap is written from the stream the viewer hands its image control, as it stands.
void WriteChosenBitmap(const TExportOptions& options, res::TResourceState& state) {
    const std::size_t length = ForFile(options.Resource, [&] {
        const res::TCellImage image = DecodeChosenCell(options, state);
        return state.AssembleBitmap(image, state.BuildColourTable());
    });
    WriteOutput(options.Output, state.BitmapStream.Bytes().first(length), options.Force);
}

void WriteChosenImage(const TExportOptions& options, res::TResourceState& state) {
    if (ImageFormatOf(options.Output) == TImageFormat::Bmp) {
        WriteChosenBitmap(options, state);
        return;
    }
    const auto bytes = ForFile(options.Resource, [&] { return ChosenImageBytes(options, state); });
    WriteOutput(options.Output, bytes, options.Force);
}

void WriteSheet(const TExportOptions& options, res::TResourceState& state) {
    const TSheet sheet = ForFile(options.Resource, [&] {
        const TSheetSettings settings{rtl::ExtractFileName(options.Sheet),
                                      state.Kind == res::lkView ? "view" : "picture", options.Scale,
                                      options.MaxPixels};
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

// Every file this run would write, checked before any work so that nothing is half done.
void RequireOutputsFree(const TExportOptions& options) {
    std::vector<std::string> names{options.Output, options.PaletteOut};
    if (!options.Sheet.empty())
        names.insert(names.end(), {options.Sheet, SheetJsonName(options.Sheet)});
    for (const std::string& name : names)
        if (!name.empty()) ForFile(name, [&] { RequireFree(name, options.Force); });
}

} // namespace

TImageFormat ImageFormatOf(const std::string& name) {
    const std::string ext = LowerExt(name);
    if (ext == ".bmp") return TImageFormat::Bmp;
    if (ext == ".png") return TImageFormat::Png;
    if (ext == ".gif") return TImageFormat::Gif;
    return TImageFormat::Unknown;
}

std::string SheetJsonName(const std::string& sheet) {
    return WithExt(sheet, ".json");
}

bool IsView(const TExportOptions& options) {
    if (options.Kind != TKind::Auto) return options.Kind == TKind::View;
    const std::string ext = LowerExt(options.Resource);
    if (ext == ".v56") return true;
    if (ext == ".p56") return false;
    throw EFileError(options.Resource,
                     "Cannot tell a view from a picture by this name: use --view or --picture");
}

void LoadPalettes(const TExportOptions& options, res::TResourceState& state) {
    for (const std::string& pal : options.Palettes)
        ForFile(pal, [&] { state.LoadPalFile(pal); });
}

void LoadResource(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    const bool view = IsView(options);
    ForFile(options.Resource, [&] {
        if (view)
            state.LoadViewFile(options.Resource, options.Standalone);
        else
            state.LoadPictureFile(options.Resource, options.Standalone);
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
    if (state.Kind == res::lkView) {
        if (state.LoopCount() == 0) throw res::EResourceError("The view has no loops");
        const auto cell = state.SelectViewCell(options.Loop, options.Cell);
        if (!cell) throw res::EResourceError("The loop has no cells");
        res::TCellImage image = state.NewCellImage(cell->Width, cell->Height);
        state.DecodeViewCell(*cell, image);
        return image;
    }
    const auto cell = state.SelectPictureCell(options.Cell);
    if (!cell) throw res::EResourceError("The picture has no cells");
    res::TCellImage image = state.NewCellImage(cell->Width, cell->Height);
    state.CopyPictureCell(*cell, image);
    return image;
}

TCellFrame DecodeChosenFrame(const TExportOptions& options, res::TResourceState& state) {
    if (state.Kind != res::lkView)
        return DecodePictureFrame(state, std::min(options.Cell, PictureCells(state) - 1));
    const int loop = ChosenLoop(options, state);
    const int cells = state.ReadViewLoop(loop).Cells;
    if (cells == 0) throw res::EResourceError("The loop has no cells");
    return DecodeViewFrame(state, loop, std::min(options.Cell, cells - 1));
}

std::vector<TCellFrame> DecodeAnimationFrames(const TExportOptions& options,
                                              res::TResourceState& state) {
    if (state.Kind != res::lkView) return AllPictureFrames(state);
    std::vector<TCellFrame> frames = DecodeLoopFrames(state, ChosenLoop(options, state));
    if (frames.empty()) throw res::EResourceError("The loop has no cells");
    return frames;
}

std::vector<std::vector<TCellFrame>> DecodeSheetRows(res::TResourceState& state) {
    if (state.Kind != res::lkView) return {AllPictureFrames(state)};
    const int loops = state.ReadViewHeader().Loops;
    if (loops == 0) throw res::EResourceError("The view has no loops");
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
        err << "pixmoor-export: " << e.File << ": " << e.what() << '\n';
        return 1;
    }
}

} // namespace exporting
