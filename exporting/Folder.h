#pragma once

#include "exporting/Export.h"
#include "exporting/MemoryBudget.h"

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace exporting {

// The most threads a folder run uses. Each holds about 0.4 MB that the memory budget does not
// count (its stack and the PNG compressor's state): about 26 MB at most in all.
inline constexpr unsigned kMaxJobs = 64;

// 16 times the largest cell that the default cell limit lets through.
inline constexpr std::uint64_t kDefaultMaxResourcePixels = 16 * res::kDefaultMaxCellPixels;
// 384 MiB: what one thread takes for the largest file that is read (128 MiB) and twice what the
// largest cell that the default cell limit lets through takes to export at scale 1 (128 MiB).
inline constexpr std::uint64_t kDefaultCellMemory = 384ull << 20;

struct TFolderOptions {
    TExportOptions Common; // kind, prefix, palettes, limits, scale, keying, delay, overwriting
    std::string OutDir;
    std::vector<std::string> Inputs; // files, and folders to search
    bool Gif = false;                // also an animated GIF of each loop
    unsigned Jobs = 0;     // threads, at most kMaxJobs; 0: as many as the machine runs at once
    bool Progress = false; // draw a progress bar on err
    // The pixels that the cells of one resource may have in all, scaled; a resource with more is
    // refused before anything of it is written.
    std::uint64_t MaxResourcePixels = kDefaultMaxResourcePixels;
    // The bytes that the threads together may hold at once for the files they have read and the
    // cells they export from them (see TMemoryBudget).
    std::uint64_t CellMemory = kDefaultCellMemory;
};

// The resources that inputs name: each file as given, and in each folder the files whose names
// end in .v56 or .p56 (any case), sorted by name; folders are not searched below their top.
// In a folder, hidden files and what is not an ordinary file (a folder, a link to nothing or in
// a loop, a FIFO, a device) are skipped and counted. A file named twice, by whatever path,
// counts once. A folder that cannot be searched is an input that failed: it goes into failures
// with its error, and the others are collected.
struct TCollected {
    std::vector<std::string> Files;
    std::vector<EFileError> Failures;
    std::size_t Skipped = 0;
};
TCollected CollectResources(const std::vector<std::string>& inputs);

// One output folder name per resource, all different: the file name without its extension, or
// the whole file name where two resources share that, with "-2", "-3", ... where even that is
// shared (the name before it cut short where the whole would be longer than a file name may be).
std::vector<std::string> OutputFolderNames(const std::vector<std::string>& files);

// Writes every cell of one resource into folder as PNG (loop-L-cell-C.png for a view,
// cell-C.png for a picture), and with Gif the animation of each loop (loop-L.gif) or of the
// picture's cells (cells.gif). Empty cells have no PNG; a resource with no image to write makes
// no folder and warns (kStandaloneHint added where it fits). Returns the images written; they are
// added to written also when a later one fails. The file is read, and its cells decoded, only
// with their memory granted by budget. Warnings of its palette block and cells whose data ended
// early go into warnings, also when a later step fails.
std::size_t ExportResourceToFolder(const TFolderOptions& options, const res::TPalette& base,
                                   const std::string& file, const std::string& folder,
                                   TMemoryBudget& budget, std::atomic<std::size_t>& written,
                                   TWarnings& warnings);

// The whole run: every resource on the worker threads, each failure and warning reported on err
// with the rest going on, a summary line on out. Returns 1 if anything failed, or with --strict
// if a palette or cell ended early; else 0.
int RunFolderExport(const TFolderOptions& options, std::ostream& out, std::ostream& err);

} // namespace exporting
