#pragma once

// The one error that names the file it concerns, for every program: the exporter prints it as
// "pixmoor-export: FILE: TEXT", the window shows the name under the text, Python raises it with
// the name as filename and the system's error number as errno.

#include <exception>
#include <stdexcept>
#include <string>

namespace rtl {

// An error tied to a file: the error's own text, unchanged, the file's name as given and, where
// the operating system's error is behind it, that error's number (0 where none is).
class EFileError : public std::runtime_error {
  public:
    EFileError(std::string file, const std::string& text, int err = 0)
        : std::runtime_error(text), File(std::move(file)), Errno(err) {}
    std::string File;
    int Errno;
};

// error as an error of file: its own text ("Out of memory" for running out of memory, "Unknown
// error" for what is not an exception of the library) and the system's error number of an I/O
// error. An error that already names a file keeps its own.
EFileError FileErrorOf(const std::string& file, std::exception_ptr error);

// Runs step, turning any error it raises into one that names file (FileErrorOf).
template <typename F> auto ForFile(const std::string& file, F&& step) -> decltype(step()) {
    try {
        return step();
    } catch (...) {
        throw FileErrorOf(file, std::current_exception());
    }
}

} // namespace rtl
