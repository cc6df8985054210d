#include "exporting/Folder.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/Parallel.h"
#include "exporting/Png.h"
#include "exporting/Progress.h"
#include "exporting/Texts.h"
#include "resources/ResourceKind.h"
#include "rtl/DirSearch.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>

namespace exporting {

namespace {

// name in folder, with one slash between them however the folder was given.
std::string InFolder(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The names in folder that match pattern, in the order the search finds them.
std::vector<std::string> Search(const std::string& folder, const std::string& pattern) {
    const std::string prefix = InFolder(folder, "");
    std::vector<std::string> names;
    rtl::TSearchRec rec;
    int rc = rtl::FindFirst(prefix + pattern, rec);
    for (; rc == 0; rc = rtl::FindNext(rec))
        names.push_back(prefix + rec.Name);
    rtl::FindClose(rec);
    if (rc != rtl::srNoMoreFiles) throw EFileError(folder, rtl::IoErrorText(rc));
    return names;
}

// The views and pictures in folder, by the extensions of the table of file kinds, sorted.
std::vector<std::string> SearchFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const res::TFileKindEntry& entry : res::kFileKinds) {
        if (entry.Resource == res::lkNone) continue;
        const std::vector<std::string> found = Search(folder, "*" + std::string(entry.Extension));
        names.insert(names.end(), found.begin(), found.end());
    }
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
    if (ec) throw rtl::EInOutError(rtl::IoErrorCodeFromErrno(ec.value()), ec.value());
}

res::TPalette BasePalette(const TExportOptions& options) {
    res::TResourceState state;
    LoadPalettes(options, state);
    return state.Palette;
}

// What a folder run shares among the files of one resource.
struct TResourceRun {
    const TFolderOptions& Options;
    std::atomic<std::size_t>& Written;
};

void WriteCellPng(const TResourceRun& run, const res::TPalette& palette, const TCellFrame& frame,
                  const std::string& name) {
    if (frame.Image.Empty()) return;
    const TExportOptions& o = run.Options.Common;
    ForFile(name, [&] {
        const auto png =
            EncodeScaledPng(frame.Image, o.Scale, o.MaxPixels, palette,
                            o.Transparent ? std::optional(frame.Transparent) : std::nullopt);
        WriteFileAtomically(name, png, o.Force);
    });
    ++run.Written;
}

void WriteGif(const TResourceRun& run, const res::TPalette& palette,
              const std::vector<TCellFrame>& frames, const std::string& name) {
    if (!run.Options.Gif || frames.empty()) return;
    ForFile(name, [&] {
        const auto gif = EncodeAnimatedGif(frames, palette, GifSettingsOf(run.Options.Common));
        WriteFileAtomically(name, gif, run.Options.Common.Force);
    });
    ++run.Written;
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

// What one image written costs at least, in pixels, whatever its size: its file, headers and
// colours are work and disk of their own, so that a resource of many tiny cells is bounded too.
constexpr std::uint64_t kImageCost = 4096;

// What exporting the held resource writes, in pixels, from the records alone: each cell's PNG and
// with --gif each loop's animation, scaled, each image at least kImageCost.
std::uint64_t ResourceCost(const TFolderOptions& options, res::TResourceState& state) {
    const auto scale = static_cast<std::uint64_t>(options.Common.Scale);
    std::uint64_t cost = 0;
    for (int l = 0, loops = res::CountLoops(state); l < loops; ++l) {
        std::uint64_t loopPixels = 0;
        for (int c = 0, cells = res::CountCells(state, l); c < cells; ++c) {
            const std::uint64_t pixels = res::ChooseCell(state, l, c).Record->PixelCount();
            loopPixels += pixels;
            if (pixels > 0) cost += std::max(pixels * scale * scale, kImageCost);
        }
        if (options.Gif && loopPixels > 0) cost += std::max(loopPixels * scale * scale, kImageCost);
    }
    return cost;
}

// Refuses, before anything of it is written, a resource whose images would cost more in all
// than the run allows one resource.
void RequireExportable(const TFolderOptions& options, std::uint64_t cost) {
    if (cost <= options.MaxResourcePixels) return;
    throw EExportError(CellsTooLargeToExportText(cost, options.MaxResourcePixels));
}

// What exporting the held resource holds at its peak beside the file's bytes: one cell at a
// time, or with animations a whole loop at a time; from the records alone.
std::uint64_t PeakExportBytes(const TFolderOptions& options, res::TResourceState& state) {
    std::uint64_t peak = 0;
    for (int l = 0, loops = res::CountLoops(state); l < loops; ++l) {
        if (options.Gif) {
            const std::uint64_t pixels = LoopPixels(state, l);
            RequireHoldable(state, pixels);
            peak = std::max(peak, CellExportBytes(pixels, options.Common.Scale));
            continue;
        }
        for (int c = 0, cells = res::CountCells(state, l); c < cells; ++c) {
            const res::TChosenCell chosen = res::ChooseCell(state, l, c);
            const std::uint64_t pixels = chosen.Record ? chosen.Record->PixelCount() : 0;
            peak = std::max(peak, CellExportBytes(pixels, options.Common.Scale));
        }
    }
    return peak;
}

// Each cell is written as soon as it is decoded; only an animation holds a loop's cells. The
// memory for them was granted with the file's.
void ExportLoops(const TResourceRun& run, res::TResourceState& state, const std::string& folder) {
    const int loops = res::CountLoops(state);
    for (int l = 0; l < loops; ++l) {
        std::vector<TCellFrame> frames;
        const int cells = res::CountCells(state, l);
        for (int c = 0; c < cells; ++c) {
            TCellFrame f = DecodeFrame(state, l, c);
            WriteCellPng(run, state.Palette, f, folder + "/" + CellPngName(state.Kind, l, c));
            if (run.Options.Gif) frames.push_back(std::move(f));
        }
        WriteGif(run, state.Palette, frames, folder + "/" + LoopGifName(state.Kind, l));
    }
}

// The size of file, as far as it can be told before reading it; the load reports what is wrong
// with a file whose size cannot be told.
std::uint64_t FileSizeOf(const std::string& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Reads the resource with its bytes granted by the budget, then the bytes of its export. When
// those do not fit beside what others hold, the resource is let go and read again once the
// whole fits, so that a thread never waits while holding memory.
std::unique_ptr<TMemoryBudget::TLease>
LoadWithinBudget(const TFolderOptions& options, const TExportOptions& single,
                 const res::TPalette& base, TMemoryBudget& budget, res::TResourceState& state) {
    std::uint64_t need = std::min(FileSizeOf(single.Resource), single.MaxFileBytes);
    for (;;) {
        auto lease = std::make_unique<TMemoryBudget::TLease>(budget, need);
        state = res::TResourceState();
        state.Palette = base;
        LoadResource(single, state);
        ForFile(single.Resource, [&] { RequireExportable(options, ResourceCost(options, state)); });
        const std::uint64_t file = state.FileData ? state.FileData->size() : 0;
        const std::uint64_t whole =
            file + ForFile(single.Resource, [&] { return PeakExportBytes(options, state); });
        if (whole <= need || lease->TryGrow(whole - need)) return lease;
        state = res::TResourceState(); // the file goes before its lease does
        need = whole;
    }
}

std::string Summary(std::size_t files, std::size_t failed, std::size_t written, double seconds) {
    char text[160];
    std::snprintf(text, sizeof text, "Exported %zu of %zu files (%zu images written) in %.2f s",
                  files - failed, files, written, seconds);
    return failed == 0 ? text : text + (", " + std::to_string(failed) + " failed");
}

} // namespace

TCollected CollectResources(const std::vector<std::string>& inputs) {
    TCollected collected;
    std::set<std::string> seen;
    // One file reached by several paths ("a.v56", "./a.v56", a link to it) is one file.
    auto add = [&](const std::string& file) {
        std::error_code ec;
        const std::filesystem::path canonical = std::filesystem::canonical(file, ec);
        if (seen.insert(ec ? file : canonical.string()).second) collected.Files.push_back(file);
    };
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(input, ec)) {
            add(input);
            continue;
        }
        try {
            for (const std::string& f : SearchFolder(input))
                add(f);
        } catch (const EFileError& e) {
            collected.Failures.push_back(e);
        }
    }
    return collected;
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
                                   const std::string& file, const std::string& folder,
                                   TMemoryBudget& budget, std::atomic<std::size_t>& written) {
    TExportOptions single = options.Common;
    single.Resource = file;
    res::TResourceState state;
    const auto lease = LoadWithinBudget(options, single, base, budget, state);
    ForFile(folder, [&] { MakeFolder(folder); });
    std::atomic<std::size_t> mine{0};
    const TResourceRun run{options, mine};
    try {
        ForFile(file, [&] { ExportLoops(run, state, folder); });
    } catch (...) {
        written += mine;
        throw;
    }
    written += mine;
    return mine;
}

int RunFolderExport(const TFolderOptions& options, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    TCollected collected;
    res::TPalette base{};
    try {
        collected = CollectResources(options.Inputs);
        base = BasePalette(options.Common);
        ForFile(options.OutDir, [&] { MakeFolder(options.OutDir); });
    } catch (const EFileError& e) {
        err << ErrorLine(e) << '\n';
        return 1;
    }
    const std::vector<std::string>& files = collected.Files;
    const std::vector<std::string> folders = OutputFolderNames(files);
    TProgress progress(err, files.size(), options.Progress);
    for (const EFileError& e : collected.Failures)
        progress.Error(ErrorLine(e));
    std::atomic<std::size_t> failed{collected.Failures.size()}, written{0};
    std::vector<std::optional<std::size_t>> images(files.size()); // per resource, when done
    TMemoryBudget budget(options.CellMemory);
    auto job = [&](std::size_t i) {
        try {
            images[i] = ExportResourceToFolder(
                options, base, files[i], InFolder(options.OutDir, folders[i]), budget, written);
        } catch (const EFileError& e) {
            ++failed;
            progress.Error(ErrorLine(e));
        } catch (const std::exception& e) {
            ++failed;
            progress.Error(ErrorLine(files[i], e.what()));
        }
        progress.FileDone();
    };
    RunParallel(files.size(), options.Jobs == 0 ? MachineThreads() : options.Jobs, job);
    progress.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < files.size(); ++i)
        if (images[i]) out << rtl::Printable(files[i]) << ": " << *images[i] << " images\n";
    out << Summary(files.size() + collected.Failures.size(), failed, written, seconds) << '\n';
    return failed == 0 ? 0 : 1;
}

} // namespace exporting
