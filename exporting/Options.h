#pragma once

// What one export is asked to do (the command line's options, the window's settings, Python's
// arguments) and the warnings it gives.

#include "exporting/Gif.h"
#include "resources/ResourceTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exporting {

// The largest enlargement of an image written (--scale).
inline constexpr int kMaxScale = 16;

struct TExportOptions {
    std::optional<res::LoadedKind> Kind; // none: from the resource's file name
    bool Standalone = false;
    std::vector<std::string> Palettes;
    int Loop = 0;
    int Cell = 0;
    std::string Output; // .bmp, .png or .gif
    bool Info = false;
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
    std::uint64_t MaxFileBytes = res::kDefaultMaxFileBytes; // larger resource files are refused
    std::string Resource;   // may stay empty when only the palette is written
    std::string Sheet;      // a PNG of every cell, with the JSON beside it
    std::string PaletteOut; // the colours in force, in the format the extension names
    bool Transparent = false;
    int Scale = 1; // 1 to kMaxScale
    int DelayMs = kDefaultDelayMs;
    bool Force = false;  // overwrite existing files
    int Thumbnail = 0;   // above 0: Output is a PNG thumbnail of the first cell, this size at most
    bool Strict = false; // a source whose data ends early fails the run (else: a warning)
    // Told after each cell an export decodes, with the cells it decodes in all (the window's
    // progress box); runs on the export's thread.
    std::function<void(std::size_t done, std::size_t all)> OnCellDecoded;
};

// A source that was used although its data ended early: the file, and what was missing.
struct TWarning {
    std::string File;
    std::string Text;
};
using TWarnings = std::vector<TWarning>;

} // namespace exporting
