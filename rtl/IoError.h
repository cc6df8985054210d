#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

// Error codes of the run time's file layer. The operating system's errors are mapped onto these
// where one fits; any other system error gets ioSystemError plus its own number and shows as
// "I/O error N" with that number, so that it can never be mistaken for one of the table's texts.
enum : int {
    ioFileNotFound = 2,
    ioInvalidFilename = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    ioDiskFull = 101,
    ioNegativeSeek = 131,
    // Something that is not a regular file, refused before anything is read from it.
    ioNotRegularFile = 1000,
    ioNamedPipe = 1001,
    ioSocket = 1002,
    ioDevice = 1003,
    ioSystemError = 0x10000,
};

// The text the user sees for an I/O error code.
std::string IoErrorText(int code);

// Maps an errno value onto the run time's error code: a code of the table where one fits, else
// ioSystemError + err.
int IoErrorCodeFromErrno(int err);

// An I/O error of the run time's file layer, carrying its code and text and the system's error
// number behind it (0 where none is: a refusal of the run time's own).
class EInOutError : public std::runtime_error {
  public:
    explicit EInOutError(int code, int err = 0)
        : std::runtime_error(IoErrorText(code)), ErrorCode(code), Errno(err) {}
    int ErrorCode;
    int Errno;
};

// Raises the I/O error that matches the current errno, and carries that errno.
[[noreturn]] void RaiseLastOSError();

} // namespace rtl
