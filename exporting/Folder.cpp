#include "exporting/Folder.h"

#include "exporting/Names.h"
#include "exporting/OutputFile.h"
#include "exporting/Parallel.h"
#include "exporting/Png.h"
#include "exporting/Progress.h"
#include "exporting/Staging.h"
#include "exporting/Texts.h"
#include "resources/ResourceKind.h"
#include "rtl/DirSearch.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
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

// The patterns of the views and pictures a folder is searched for, from the table of file kinds.
std::vector<std::string> ResourcePatterns() {
    std::vector<std::string> patterns;
    for (const res::TFileKindEntry& entry : res::kFileKinds)
        if (entry.Resource != res::lkNone) patterns.push_back("*" + std::string(entry.Extension));
    return patterns;
}

// The views and pictures in folder, sorted.
std::vector<std::string> SearchFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& pattern : ResourcePatterns()) {
        const std::vector<std::string> found = Search(folder, pattern);
        names.insert(names.end(), found.begin(), found.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of folder named as views and pictures are, "." and ".." aside: the search takes
// those of them that are ordinary files and not hidden.
std::size_t CountNamedAsResources(const std::string& folder) {
    const std::vector<std::string> patterns = ResourcePatterns();
    std::size_t count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        count += std::any_of(patterns.begin(), patterns.end(),
                             [&](const std::string& p) { return rtl::MatchesMask(name, p); });
    }
    return count;
}

// A name that could leave its folder or name none is replaced by the whole file name.
std::string SafeStem(const std::string& file) {
    const std::string stem = Stem(file);
    return stem.empty() || stem == "." || stem == ".." ? rtl::ExtractFileName(file) : stem;
}

// Makes folder unless it is there; the folder it is in must be (kNoOutputFolder), as for every
// output.
void MakeFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directory(folder, ec);
    if (ec.value() == ENOENT) throw EExportError(kNoOutputFolder);
    if (ec) throw rtl::EInOutError(rtl::IoErrorCodeFromErrno(ec.value()), ec.value());
}

// The colours of the --palette files, applied in order; warnings for those that ended early.
res::TPalette BasePalette(const TExportOptions& options, TWarnings& warnings) {
    res::TResourceState state;
    warnings = LoadPalettes(options, state);
    return state.Palette;
}

// What a folder run shares among the files of one resource.
struct TResourceRun {
    const TFolderOptions& Options;
    std::atomic<std::size_t>& Written;
    const std::string& File;
    TWarnings& Warnings; // of cells whose data ended early
};

void WriteCellPng(const TResourceRun& run, const res::TPalette& palette,
                  const res::TDecodedCell& frame, const std::string& name) {
    if (frame.Image.Empty()) return;
    const TExportOptions& o = run.Options.Common;
    ForFile(name, [&] {
        WriteFileAtomically(name, CellPng(frame, o.Scale, o.MaxPixels, palette, o.Transparent),
                            o.Force);
    });
    ++run.Written;
}

void WriteGif(const TResourceRun& run, const res::TPalette& palette,
              const std::vector<res::TDecodedCell>& frames, const std::string& name) {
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
        std::vector<res::TDecodedCell> frames;
        const int cells = res::CountCells(state, l);
        for (int c = 0; c < cells; ++c) {
            res::TDecodedCell f = res::DecodeChosenCell(state, l, c);
            if (f.Image.MissingPixels > 0)
                run.Warnings.push_back({run.File, CutCellText(state.Kind, f)});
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
// whole fits, so that a thread never waits while holding memory. The read is held to the bytes
// granted: a file that has grown since its size was told is refused at that size and asked for
// again at its new one. The warning of a palette block that ended early goes into warnings.
std::unique_ptr<TMemoryBudget::TLease>
LoadWithinBudget(const TFolderOptions& options, const TExportOptions& single,
                 const res::TPalette& base, TMemoryBudget& budget, res::TResourceState& state,
                 TWarnings& warnings) {
    std::uint64_t need = std::min(FileSizeOf(single.Resource), single.MaxFileBytes);
    for (;;) {
        auto lease = std::make_unique<TMemoryBudget::TLease>(budget, need);
        state = res::TResourceState();
        state.Palette = base;
        TExportOptions granted = single;
        granted.MaxFileBytes = need;
        try {
            warnings = LoadResource(granted, state);
        } catch (const EFileError&) {
            const std::uint64_t now = std::min(FileSizeOf(single.Resource), single.MaxFileBytes);
            if (now <= need) throw; // not grown: the error stands
            lease.reset();
            need = now;
            continue;
        }
        state.MaxFileBytes = single.MaxFileBytes;
        ForFile(single.Resource, [&] { RequireExportable(options, ResourceCost(options, state)); });
        const std::uint64_t file = state.FileData ? state.FileData->size() : 0;
        const std::uint64_t whole =
            file + ForFile(single.Resource, [&] { return PeakExportBytes(options, state); });
        if (whole <= need || lease->TryGrow(whole - need)) return lease;
        state = res::TResourceState(); // the file goes before its lease does
        need = whole;
    }
}

// The last line of a run: files exported (with an image at least), images written, time, then
// what did not go as asked.
std::string Summary(std::size_t files, std::size_t failed, std::size_t empty, std::size_t written,
                    double seconds, std::size_t skipped) {
    char text[160];
    std::snprintf(text, sizeof text, "Exported %zu of %zu files (%zu images written) in %.2f s",
                  files - failed - empty, files, written, seconds);
    std::string summary = text;
    if (failed > 0) summary += ", " + std::to_string(failed) + " failed";
    if (empty > 0) summary += NoImageSummaryText(empty);
    if (skipped > 0) summary += SkippedText(skipped);
    return summary;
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
            const std::vector<std::string> found = SearchFolder(input);
            for (const std::string& f : found)
                add(f);
            const std::size_t named = CountNamedAsResources(input);
            collected.Skipped += named > found.size() ? named - found.size() : 0;
        } catch (const EFileError& e) {
            collected.Failures.push_back(e);
        }
    }
    return collected;
}

namespace {

// name with "-n" after it, cut where needed so that the whole fits in a file name; cut at the
// start of a character, so that a UTF-8 name stays UTF-8.
std::string Numbered(const std::string& name, int n) {
    const std::string suffix = "-" + std::to_string(n);
    std::size_t keep = std::min(name.size(), std::size_t{NAME_MAX} - suffix.size());
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep) + suffix;
}

} // namespace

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
            unique = Numbered(name, n);
        names.push_back(unique);
    }
    return names;
}

std::size_t ExportResourceToFolder(const TFolderOptions& options, const res::TPalette& base,
                                   const std::string& file, const std::string& folder,
                                   TMemoryBudget& budget, std::atomic<std::size_t>& written,
                                   TWarnings& warnings) {
    TExportOptions single = options.Common;
    single.Resource = file;
    res::TResourceState state;
    const auto lease = LoadWithinBudget(options, single, base, budget, state, warnings);
    if (ResourceCost(options, state) == 0) {
        // Nothing to write: said, with what may be the cause, and no folder made.
        warnings.push_back({file, NoImageText(StandaloneHintOf(single, file, ""))});
        return 0;
    }
    ForFile(folder, [&] { MakeFolder(folder); });
    RemoveLeftovers(folder);
    std::atomic<std::size_t> mine{0};
    const TResourceRun run{options, mine, file, warnings};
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
    TWarnings paletteWarnings;
    try {
        collected = CollectResources(options.Inputs);
        base = BasePalette(options.Common, paletteWarnings);
        ForFile(options.OutDir, [&] { MakeFolder(options.OutDir); });
    } catch (const EFileError& e) {
        for (const TWarning& w : paletteWarnings)
            err << ErrorLine(w.File, w.Text) << '\n';
        err << ErrorLine(e) << '\n';
        return 1;
    }
    const std::vector<std::string>& files = collected.Files;
    const std::vector<std::string> folders = OutputFolderNames(files);
    TProgress progress(err, files.size(), options.Progress);
    for (const TWarning& w : paletteWarnings)
        progress.Error(ErrorLine(w.File, w.Text));
    for (const EFileError& e : collected.Failures)
        progress.Error(ErrorLine(e));
    std::atomic<std::size_t> failed{collected.Failures.size()}, written{0};
    std::atomic<std::size_t> warned{paletteWarnings.size()};
    std::vector<std::optional<std::size_t>> images(files.size()); // per resource, when done
    TMemoryBudget budget(options.CellMemory);
    auto job = [&](std::size_t i) {
        // The warnings of the data that ended early, as every other export gives them.
        TWarnings warnings;
        const auto report = [&] {
            warned += warnings.size();
            for (const TWarning& w : warnings)
                progress.Error(ErrorLine(w.File, w.Text));
        };
        try {
            images[i] = ExportResourceToFolder(options, base, files[i],
                                               InFolder(options.OutDir, folders[i]), budget,
                                               written, warnings);
            report();
        } catch (const EFileError& e) {
            report();
            ++failed;
            progress.Error(ErrorLine(e));
        } catch (const std::exception& e) {
            report();
            ++failed;
            progress.Error(ErrorLine(files[i], e.what()));
        }
        progress.FileDone();
    };
    const unsigned jobs = options.Jobs == 0 ? MachineThreads() : options.Jobs;
    RunParallel(files.size(), std::min(jobs, kMaxJobs), job);
    progress.Finish();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t empty = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!images[i]) continue;
        out << rtl::Printable(files[i]) << ": " << *images[i] << " images\n";
        empty += *images[i] == 0;
    }
    out << Summary(files.size() + collected.Failures.size(), failed, empty, written, seconds,
                   collected.Skipped)
        << '\n';
    return failed == 0 && !(options.Common.Strict && warned > 0) ? 0 : 1;
}

} // namespace exporting
