#pragma once

#include "rtl/Printable.h"

#include <new>
#include <stdexcept>
#include <string>

namespace exporting {

// An error of an export that does not concern the resource's data: an image too large to write,
// an encoder's failure, a format the name does not give.
class EExportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An error tied to the file it concerns; shown as "pixmoor-export: FILE: TEXT".
class EFileError : public std::runtime_error {
  public:
    EFileError(std::string file, const std::string& text)
        : std::runtime_error(text), File(std::move(file)) {}
    std::string File;
};

// "pixmoor-export: FILE: TEXT", the line an error is reported in, with the file name's control
// characters and invalid bytes escaped: a name cannot move the cursor or forge a line.
inline std::string ErrorLine(const std::string& file, const std::string& text) {
    return "pixmoor-export: " + rtl::Printable(file) + ": " + text;
}
inline std::string ErrorLine(const EFileError& e) {
    return ErrorLine(e.File, e.what());
}

// Runs step, turning any error it raises into one that names file. An error that already names
// a file keeps its own.
template <typename F> auto ForFile(const std::string& file, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const EFileError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw EFileError(file, "Out of memory");
    } catch (const std::exception& e) {
        throw EFileError(file, e.what());
    }
}

} // namespace exporting
