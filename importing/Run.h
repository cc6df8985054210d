#pragma once

// pixmoor-import's work: reading the inputs as cells of the original (or of a new resource),
// then writing the result, or nothing on any error.

#include "importing/Import.h"
#include "resources/ResourceState.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace imp {

struct TImportOptions {
    std::string Into;   // the original view or picture; empty with New
    std::string Output; // the file written
    std::vector<std::string> Inputs;
    bool New = false; // build a new resource from one sheet's JSON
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

// "pixmoor-import: FILE: TEXT", the file's name escaped as the exporter escapes it.
std::string ImportErrorLine(const std::string& file, const std::string& text);

// Runs one import; returns the exit status (0, or 1 for a failed file). Errors and warnings go
// to err, one line each.
int RunImport(const TImportOptions& options, std::ostream& err);

} // namespace imp
