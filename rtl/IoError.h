#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Error codes of the run time's file layer. The operating system's errors are mapped onto these
// where one fits; anything else keeps its own number and shows as "I/O error N".
enum : int {
    ioFileNotFound = 2,
    ioInvalidFilename = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    ioReadBeyondEnd = 100,
    ioDiskFull = 101,
    ioInvalidInput = 106,
    ioNegativeSeek = 131,
};

// The text the user sees for an I/O error code.
std::string IoErrorText(int code);

// Maps an errno value onto the run time's error code.
int IoErrorCodeFromErrno(int err);

// An I/O error of the run time's file layer, carrying its code and text.
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(int code) : std::runtime_error(IoErrorText(code)), ErrorCode(code) {}
    int ErrorCode;
};

// Raises the I/O error that matches the current errno.
[[noreturn]] void RaiseLastOSError();

} // namespace rtl
