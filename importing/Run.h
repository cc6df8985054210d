#pragma once

// pixmoor-import's work: reading the inputs as cells of the original (or of a new resource),
// then writing the result, or nothing on any error.

#include "importing/Plan.h"

#include <iosfwd>
#include <string>

namespace imp {

// "pixmoor-import: FILE: TEXT", the file's name escaped as the exporter escapes it.
std::string ImportErrorLine(const std::string& file, const std::string& text);

// Runs one import; returns the exit status (0, or 1 for a failed file). Errors and warnings go
// to err, one line each.
int RunImport(const TImportOptions& options, std::ostream& err);

} // namespace imp
