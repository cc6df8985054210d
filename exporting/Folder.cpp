#include "exporting/Folder.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/Parallel.h"
#include "exporting/Png.h"
#include "exporting/Progress.h"
#include "rtl/DirSearch.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

namespace exporting {

namespace {

// The names in folder that match pattern, in the order the search finds them.
std::vector<std::string> Search(const std::string& folder, const std::string& pattern) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    std::vector<std::string> names;
    rtl::TSearchRec rec;
    int rc = rtl::FindFirst(prefix + pattern, rec);
    for (; rc == 0; rc = rtl::FindNext(rec))
        names.push_back(prefix + rec.Name);
    rtl::FindClose(rec);
    if (rc != rtl::srNoMoreFiles) throw EFileError(folder, rtl::IoErrorText(rc));
    return names;
}

std::vector<std::string> SearchFolder(const std::string& folder) {
    std::vector<std::string> names = Search(folder, "*.v56");
    const std::vector<std::string> pictures = Search(folder, "*.p56");
    names.insert(names.end(), pictures.begin(), pictures.end());
    std::sort(names.begin(), names.end());
    return names;
}

// A name that could leave its folder or name none is replaced by the whole file name.
std::string SafeStem(const std::string& file) {
    const std::string stem = Stem(file);
    return stem.empty() || stem == "." || stem == ".." ? rtl::ExtractFileName(file) : stem;
}

void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw rtl::EInOutError(rtl::IoErrorCodeFromErrno(ec.value()));
}

res::TPalette BasePalette(const TExportOptions& options) {
    res::TResourceState state;
    LoadPalettes(options, state);
    return state.Palette;
}

std::size_t WriteCellPng(const TFolderOptions& options, const res::TPalette& palette,
                         const TCellFrame& frame, const std::string& name) {
    if (frame.Image.Empty()) return 0;
    const TExportOptions& o = options.Common;
    ForFile(name, [&] {
        const auto png =
            EncodeIndexedPng(Scaled(frame.Image, o.Scale, o.MaxPixels), palette,
                             o.Transparent ? std::optional(frame.Transparent) : std::nullopt);
        WriteFileAtomically(name, png, o.Force);
    });
    return 1;
}

std::size_t WriteGif(const TFolderOptions& options, const res::TPalette& palette,
                     const std::vector<TCellFrame>& frames, const std::string& name) {
    if (!options.Gif || frames.empty()) return 0;
    ForFile(name, [&] {
        const auto gif = EncodeAnimatedGif(frames, palette, GifSettingsOf(options.Common));
        WriteFileAtomically(name, gif, options.Common.Force);
    });
    return 1;
}

// The names of a loop's files in a resource's folder: loop-L-cell-C.png and loop-L.gif for a
// view, cell-C.png and cells.gif for a picture.
std::string CellPngName(res::LoadedKind kind, int loop, int cell) {
    const std::string name = "cell-" + std::to_string(cell) + ".png";
    return kind == res::lkView ? "loop-" + std::to_string(loop) + "-" + name : name;
}

std::string LoopGifName(res::LoadedKind kind, int loop) {
    return kind == res::lkView ? "loop-" + std::to_string(loop) + ".gif" : "cells.gif";
}

// Each cell is written as soon as it is decoded; only an animation holds a loop's cells.
std::size_t ExportLoops(const TFolderOptions& options, res::TResourceState& state,
                        const std::string& folder) {
    std::size_t written = 0;
    const int loops = res::CountLoops(state);
    for (int l = 0; l < loops; ++l) {
        std::vector<TCellFrame> frames;
        if (options.Gif) RequireHoldable(state, LoopPixels(state, l));
        const int cells = res::CountCells(state, l);
        for (int c = 0; c < cells; ++c) {
            TCellFrame f = DecodeFrame(state, l, c);
            written += WriteCellPng(options, state.Palette, f,
                                    folder + "/" + CellPngName(state.Kind, l, c));
            if (options.Gif) frames.push_back(std::move(f));
        }
        written +=
            WriteGif(options, state.Palette, frames, folder + "/" + LoopGifName(state.Kind, l));
    }
    return written;
}

std::string Summary(std::size_t files, std::size_t failed, std::size_t written, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "Exported %zu of %zu files (%zu images written) in %.2f s",
                  files - failed, files, written, seconds);
    return failed == 0 ? text : text + (", " + std::to_string(failed) + " failed");
}

} // namespace

std::vector<std::string> CollectResources(const std::vector<std::string>& inputs) {
    std::vector<std::string> files;
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        std::error_code ec;
        const std::vector<std::string> found = std::filesystem::is_directory(input, ec)
                                                   ? SearchFolder(input)
                                                   : std::vector<std::string>{input};
        for (const std::string& f : found)
            if (seen.insert(f).second) files.push_back(f);
    }
    return files;
}

std::vector<std::string> OutputFolderNames(const std::vector<std::string>& files) {
    std::map<std::string, int> stems;
    for (const std::string& f : files)
        ++stems[SafeStem(f)];
    std::set<std::string> taken;
    std::vector<std::string> names;
    for (const std::string& f : files) {
        const std::string stem = SafeStem(f);
        const std::string name = stems[stem] == 1 ? stem : rtl::ExtractFileName(f);
        std::string unique = name;
        for (int n = 2; !taken.insert(unique).second; ++n)
            unique = name + "-" + std::to_string(n);
        names.push_back(unique);
    }
    return names;
}

std::size_t ExportResourceToFolder(const TFolderOptions& options, const res::TPalette& base,
                                   const std::string& file, const std::string& folder) {
    TExportOptions single = options.Common;
    single.Resource = file;
    res::TResourceState state;
    state.Palette = base;
    LoadResource(single, state);
    ForFile(folder, [&] { MakeFolder(folder); });
    return ForFile(file, [&] { return ExportLoops(options, state, folder); });
}

int RunFolderExport(const TFolderOptions& options, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> files;
    res::TPalette base{};
    try {
        files = CollectResources(options.Inputs);
        base = BasePalette(options.Common);
        ForFile(options.OutDir, [&] { MakeFolder(options.OutDir); });
    } catch (const EFileError& e) {
        err << "pixmoor-export: " << e.File << ": " << e.what() << '\n';
        return 1;
    }
    const std::vector<std::string> folders = OutputFolderNames(files);
    TProgress progress(err, files.size(), options.Progress);
    std::atomic<std::size_t> failed{0}, written{0};
    auto job = [&](std::size_t i) {
        try {
            written +=
                ExportResourceToFolder(options, base, files[i], options.OutDir + "/" + folders[i]);
        } catch (const EFileError& e) {
            ++failed;
            progress.Error("pixmoor-export: " + e.File + ": " + e.what());
        } catch (const std::exception& e) {
            ++failed;
            progress.Error("pixmoor-export: " + files[i] + ": " + e.what());
        }
        progress.FileDone();
    };
    RunParallel(files.size(), options.Jobs == 0 ? MachineThreads() : options.Jobs, job);
    progress.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out << Summary(files.size(), failed, written, seconds) << '\n';
    return failed == 0 ? 0 : 1;
}

} // namespace exporting
