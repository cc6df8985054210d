#pragma once

#include "resources/ResourceState.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace exporter {

enum class TKind { Auto, View, Picture };

struct TExportOptions {
    TKind Kind = TKind::Auto;
    bool Standalone = false;
    std::vector<std::string> Palettes;
    int Loop = 0;
    int Cell = 0;
    std::string Output;
    bool Info = false;
    std::uint64_t MaxPixels = res::kDefaultMaxCellPixels;
    std::string Resource;
};

// An error tied to the file it concerns; shown as "pixmoor-export: FILE: TEXT".
class EFileError : public std::runtime_error {
  public:
    EFileError(std::string file, const std::string& text)
        : std::runtime_error(text), File(std::move(file)) {}
    std::string File;
};

// Whether the resource is a view, from the option or else the extension (any case).
bool IsView(const TExportOptions& options);

// Palettes, then the resource with its own palette block, as the viewer would hold them.
void LoadForExport(const TExportOptions& options, res::TResourceState& state);

// The label values of the whole resource as one JSON object.
std::string ResourceInfoJson(res::TResourceState& state);

// The chosen cell, decoded; errors when the resource has nothing to select.
res::TCellImage DecodeChosenCell(const TExportOptions& options, res::TResourceState& state);

// Runs one export; returns the exit status. Errors go to err as one line each.
int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err);

} // namespace exporter
