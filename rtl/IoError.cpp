/*
 * Maps errno values to the run time's own codes, and codes to the texts shown for them.
 * RaiseLastOSError joins the two: the EInOutError it throws takes its text from the mapped code
 * and keeps the raw errno beside it.
 */
#include "rtl/IoError.h"

#include <cerrno>

namespace rtl {

std::string IoErrorText(int code) {
    switch (code) {
    case ioFileNotFound:
        return "File not found";
    case ioInvalidFilename:
        return "Invalid filename";
    case ioTooManyOpenFiles:
        return "Too many open files";
    case ioAccessDenied:
        return "File access denied";
    case ioDiskFull:
        return "Disk full";
    case ioNotRegularFile:
        return "Not a regular file";
    case ioNamedPipe:
        return "Not a regular file: a named pipe (FIFO)";
    case ioSocket:
        return "Not a regular file: a socket";
    case ioDevice:
        return "Not a regular file: a device";
    default:
        // Codes without a text: 0x10000 + 5 shows as "I/O error 5", while ioNegativeSeek, below
        // the offset, shows as "I/O error 131".
        return "I/O error " + std::to_string(code >= ioSystemError ? code - ioSystemError : code);
    }
}

int IoErrorCodeFromErrno(int err) {
    switch (err) {
    case ENOENT:
        return ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return ioInvalidFilename;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ioAccessDenied;
    case ENOSPC:
        return ioDiskFull;
    default:
        return ioSystemError + err;
    }
}

void RaiseLastOSError() {
    // Read once, so that code and number come from the same error.
    const int err = errno;
    throw EInOutError(IoErrorCodeFromErrno(err), err);
}

} // namespace rtl
