#pragma once

#include "exporting/Export.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace exporting {

struct TFolderOptions {
    TExportOptions Common; // kind, prefix, palettes, limits, scale, keying, delay, overwriting
    std::string OutDir;
    std::vector<std::string> Inputs; // files, and folders to search
    bool Gif = false;                // also an animated GIF of each loop
    unsigned Jobs = 0;               // threads; 0: as many as the machine runs at once
    bool Progress = false;           // draw a progress bar on err
};

// The resources that inputs name: each file as given, and in each folder the files whose names
// end in .v56 or .p56 (any case), sorted by name; folders are not searched below their top.
// A name given twice counts once.
std::vector<std::string> CollectResources(const std::vector<std::string>& inputs);

// One output folder name per resource, all different: the file name without its extension, or
// the whole file name where two resources share that, with "-2", "-3", ... where even that is
// shared.
std::vector<std::string> OutputFolderNames(const std::vector<std::string>& files);

// Writes every cell of one resource into folder as PNG (loop-L-cell-C.png for a view,
// cell-C.png for a picture), and with Gif the animation of each loop (loop-L.gif) or of the
// picture's cells (cells.gif). Empty cells have no PNG. Returns the number of files written.
std::size_t ExportResourceToFolder(const TFolderOptions& options, const res::TPalette& base,
                                   const std::string& file, const std::string& folder);

// The whole run: every resource on the worker threads, each failure reported on err with the
// rest going on, a summary line on out. Returns 1 if anything failed, else 0.
int RunFolderExport(const TFolderOptions& options, std::ostream& out, std::ostream& err);

} // namespace exporting
