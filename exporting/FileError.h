#pragma once

#include "rtl/FileError.h"
#include "rtl/Printable.h"

#include <stdexcept>
#include <string>

namespace exporting {

// An error of an export that does not concern the resource's data: an image too large to write,
// an encoder's failure, a format the name does not give.
class EExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An error tied to the file it concerns (the one file error of every program); shown as
// "pixmoor-export: FILE: TEXT".
using rtl::EFileError;
// Runs a step, turning any error it raises into one that names the file.
using rtl::ForFile;

// "pixmoor-export: FILE: TEXT", the line an error is reported in, with the file name's control
// characters and invalid bytes escaped: a name cannot move the cursor or forge a line.
inline std::string ErrorLine(const std::string& file, const std::string& text) {
    return "pixmoor-export: " + rtl::Printable(file) + ": " + text;
}
inline std::string ErrorLine(const EFileError& e) {
    return ErrorLine(e.File, e.what());
}

} // namespace exporting
