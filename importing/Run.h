#pragma once

// pixmoor-import's work: reading the inputs as cells of the original (or of a new resource),
// then writing the result, or nothing on any error.

#include "importing/Plan.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace imp {

// "pixmoor-import: FILE: TEXT", the file's name escaped as the exporter escapes it.
std::string ImportErrorLine(const std::string& file, const std::string& text);

// What one import makes: the new file's bytes (nothing is written) and the warnings of reading
// the inputs and writing the file. Errors name the file they concern (rtl::EFileError).
struct TImportOutcome {
    TBytes Bytes;
    std::vector<TImportWarning> Warnings;
};
TImportOutcome ImportToBytes(const TImportOptions& options);

// Runs one import; returns the exit status (0, or 1 for a failed file). Errors and warnings go
// to err, one line each.
int RunImport(const TImportOptions& options, std::ostream& err);

} // namespace imp
