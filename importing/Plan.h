#pragma once

// What pixmoor-import's inputs change: each read as cells of the original (or of a new
// resource), their colours as palette indices, before anything is written.

#include "importing/Import.h"
#include "resources/ResourceState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imp {

struct TImportOptions {
    std::string Into;   // the original view or picture; empty with New
    std::string Output; // the file written
    std::vector<std::string> Inputs;
    bool New = false; // build a new resource from one sheet's JSON
    // The kind of the original (of the output with New); none: from that file's name.
    std::optional<res::LoadedKind> Kind;
    bool Standalone = false;
    bool Nearest = false;
    bool Strict = false; // any warning fails the run, and nothing is written
    bool Force = false;
    std::vector<std::string> Palettes; // applied in order, as the exporter applies them
    std::string PaletteBlock;          // the new palette block's colours
    std::optional<int> Loop, Cell;     // the cell of a PNG of any name, the loop of a GIF
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
    std::uint64_t MaxFileBytes = res::kDefaultMaxFileBytes;
};

struct TImportWarning {
    std::string File;
    std::string Text;
};

// What the inputs change in the resource held by state (loaded with the colours in force),
// with the warnings of reading them. Errors name the file they concern.
struct TPlanned {
    TImportPlan Plan;
    std::vector<TImportWarning> Warnings;
};
TPlanned PlanImport(const TImportOptions& options, res::TResourceState& state,
                    const res::TPalette& colours);

// The cells of a new view (one entry per loop) or picture (one entry) from one sheet's JSON,
// matched against palette, with the warnings of reading it.
struct TNewPlan {
    std::vector<std::vector<TCellContent>> Loops;
    std::vector<TImportWarning> Warnings;
};
TNewPlan PlanNew(const TImportOptions& options, res::LoadedKind kind, const res::TPalette& palette);

} // namespace imp
