#pragma once

// Whether a file carries the standalone prefix, told by reading it with the prefix skipped: the
// one check behind the window's hint, the exporter's hint and the folder run's warning.

#include "resources/ResourceState.h"

#include <cstdint>
#include <string>

namespace res {

// Whether file, loaded as kind with its prefix skipped under the limits given, reads cleanly:
// something to show, every loop and cell record inside the data, and the first cell decoding.
// Any error reading it so (the file gone, a record outside the data) is a no.
bool ReadsCleanlyAsStandalone(const std::string& file, LoadedKind kind, std::uint64_t maxCellPixels,
                              std::uint64_t maxFileBytes);

} // namespace res
