#pragma once

// The description of a resource as JSON: --info's whole resource, and the record values of one
// cell that --info and the sheet's JSON share.

#include "resources/CellChoice.h"
#include "resources/ResourceState.h"

#include <nlohmann/json.hpp>
#include <string>

namespace exporting {

// A cell record's size, shifts and transparent colour as the JSON files give them, at scale
// (the sheet's pixels): {"width", "height", "xShift", "yShift", "transparent"}. The shifts are
// signed offsets.
nlohmann::ordered_json CellJson(const res::TCellRecord& record, int scale = 1);

// The label values of the whole resource as one JSON object, with the pixels each cell's data
// lacks ("missingPixels"). A loop or cell record that cannot be read is listed as {"error": TEXT};
// strict, it fails the whole resource instead. Counts the cells that lack pixels in cutCells and
// the records listed as errors in unreadableRecords.
std::string ResourceInfoJson(const res::TResourceState& state, bool strict = false,
                             int* cutCells = nullptr, int* unreadableRecords = nullptr);

} // namespace exporting
