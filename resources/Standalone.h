#pragma once

// Whether bytes hold a well-formed view or picture, and the one guess of the standalone prefix
// where nobody said whether a file has it: behind the window's hint, the exporter's hint, the
// folder run's warning, the thumbnailer's choice of reading and the Python module's.

#include "resources/ResourceState.h"

#include <cstdint>
#include <string>

namespace res {

// Whether the held resource's whole structure is that of a view or picture, beyond what reading
// needs: records at least as large as the fields read from them, every loop and cell record and
// every cell's pixel data inside the data (raw pixels whole; the run-length streams' starts and
// the whole row table), known compressions, tables after the header, a palette block inside the
// data where one is named, and at least one cell. Raises nothing.
bool WellFormed(const TResourceState& state);

// What the guess asks of each reading. The plain reading stands when it has a cell record to
// show: its header and loop records read and it has a cell. The prefixed reading is taken only
// where the plain one does not stand and it is well-formed (WellFormed, where a cell of a
// compression this program does not decode passes too) with a first cell of pixels, no more of
// them than the state's cell limit. Neither raises.
bool PlainReadingStands(const TResourceState& plain);
bool PrefixedReadingFits(const TResourceState& prefixed);

// The guess for a file: whether file, loaded as kind, is to be read with its prefix skipped.
// A file that cannot be read at all (gone, too large) is read plainly.
bool GuessStandalone(const std::string& file, LoadedKind kind, std::uint64_t maxCellPixels,
                     std::uint64_t maxFileBytes);

} // namespace res
