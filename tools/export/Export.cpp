/*
 * Turns one view or picture file into a bitmap of a chosen cell, or into a line of JSON that
 * describes the whole resource. RunExport drives it: LoadForExport fills a TResourceState with
 * palettes and the resource, then either ResourceInfoJson reads that state or DecodeChosenCell
 * draws from it and the finished bitmap is written from the state's own buffer. ForFile ties a
 * failing step to a file name, which RunExport prints before returning 1.
 */
#include "tools/export/Export.h"

#include "rtl/Path.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <new>
#include <nlohmann/json.hpp>
#include <ostream>

namespace exporter {

namespace {

using nlohmann::ordered_json;

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, so the lambda takes its
    // character as unsigned char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Runs step, turning any error it raises into one that names file.
template <typename F> auto ForFile(const std::string& file, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const EFileError&) {
        // Already names its file, so it passes unchanged. This handler must stay ahead of the
        // std::exception one, which would catch EFileError too and put this call's file in its
        // place.
        throw;
    } catch (const std::bad_alloc&) {
        throw EFileError(file, "Out of memory");
    } catch (const std::exception& e) {
        throw EFileError(file, e.what());
    }
}

template <typename TCell> ordered_json CellJson(const TCell& c) {
    return {{"width", c.Width},   {"height", c.Height},           {"xShift", c.XShift},
            {"yShift", c.YShift}, {"transparent", c.Transparent}, {"compression", c.Compression}};
}

ordered_json ViewInfo(res::TResourceState& state) {
    const res::TViewHeader header = state.ReadViewHeader();
    // Made an array at once, so a view without loops gives [] where a default json value would
    // give null.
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

void WriteFileBytes(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a late write failure shows in the stream state
    // tested next. A failed open ends at the same test, since it sets the fail bit and nothing is
    // written.
    out.close();
    if (!out) throw std::runtime_error("Cannot write the file");
}

} // namespace

bool IsView(const TExportOptions& options) {
    // A kind given in the options beats the name: with TKind::View, title.p56 is read as a view.
    if (options.Kind != TKind::Auto) return options.Kind == TKind::View;
    const std::string ext = Lower(rtl::ExtractFileExt(options.Resource));
    if (ext == ".v56") return true;
    if (ext == ".p56") return false;
    throw EFileError(options.Resource,
                     "Cannot tell a view from a picture by this name: use --view or --picture");
}

void LoadForExport(const TExportOptions& options, res::TResourceState& state) {
    state.MaxCellPixels = options.MaxPixels;
    for (const std::string& pal : options.Palettes)
        ForFile(pal, [&] { state.LoadPalFile(pal); });
    // IsView runs outside ForFile because its error already carries the resource name.
    const bool view = IsView(options);
    ForFile(options.Resource, [&] {
        if (view)
            state.LoadViewFile(options.Resource, options.Standalone);
        else
            state.LoadPictureFile(options.Resource, options.Standalone);
        state.ApplyEmbeddedPalette();
    });
}

std::string ResourceInfoJson(res::TResourceState& state) {
    return (state.Kind == res::lkView ? ViewInfo(state) : PictureInfo(state)).dump();
}

res::TCellImage DecodeChosenCell(const TExportOptions& options, res::TResourceState& state) {
    if (state.Kind == res::lkView) {
        // Tested first so that a view without loops gets its own message; an empty selection below
        // then means a loop without cells.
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

int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err) {
    try {
        res::TResourceState state;
        LoadForExport(options, state);
        if (options.Info) {
            out << ForFile(options.Resource, [&] { return ResourceInfoJson(state); }) << '\n';
            return 0;
        }
        // length counts the bytes of BitmapStream that belong to this bitmap. Errors up to here
        // name the resource, later ones the output file.
        const std::size_t length = ForFile(options.Resource, [&] {
            const res::TCellImage image = DecodeChosenCell(options, state);
            return state.AssembleBitmap(image, state.BuildColourTable());
        });
        ForFile(options.Output,
                [&] { WriteFileBytes(options.Output, state.BitmapStream.Bytes().first(length)); });
        return 0;
    } catch (const EFileError& e) {
        err << "pixmoor-export: " << e.File << ": " << e.what() << '\n';
        return 1;
    }
}

} // namespace exporter
