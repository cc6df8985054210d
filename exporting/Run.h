#pragma once

// One run of pixmoor-export as its command line asks: the outputs checked, the resource loaded,
// the files written, warnings and errors printed as lines, and the exit status; a thumbnailer's
// run chooses the reading of the file first.

#include "exporting/Options.h"

#include <iosfwd>

namespace exporting {

// Runs one export; returns the exit status. Errors go to err as one line each.
int RunExport(const TExportOptions& options, std::ostream& out, std::ostream& err);

} // namespace exporting
