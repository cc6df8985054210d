#include "rtl/File.h"

#include "rtl/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

namespace {

// The error for something that is not a regular file, by what it is. A folder keeps the table's
// "File access denied", and the system's number for it, as reading a folder is refused.
EInOutError NotRegularError(mode_t mode) {
    if (S_ISDIR(mode)) return EInOutError(ioAccessDenied, EACCES);
    if (S_ISFIFO(mode)) return EInOutError(ioNamedPipe);
    if (S_ISSOCK(mode)) return EInOutError(ioSocket);
    if (S_ISCHR(mode) || S_ISBLK(mode)) return EInOutError(ioDevice);
    return EInOutError(ioNotRegularFile);
}

} // namespace

bool IsRegularFile(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TFile::TFile(const std::string& name) {
    // Without blocking: opening a named pipe for reading would otherwise wait for a writer.
    do {
        Handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (Handle < 0 && errno == EINTR);
    if (Handle < 0) {
        // A socket cannot be opened at all; say what it is rather than "no such device".
        const int err = errno;
        struct stat st {};
        if (err == ENXIO && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw NotRegularError(st.st_mode);
        errno = err;
        RaiseLastOSError();
    }
    // What was opened decides, not the name: a link may lead anywhere, and the name may have been
    // replaced since anyone looked at it. Only a regular file is read.
    struct stat st {};
    const int statError = ::fstat(Handle, &st) != 0 ? errno : 0;
    if (statError != 0 || !S_ISREG(st.st_mode)) {
        ::close(Handle);
        Handle = -1;
        if (statError != 0) throw EInOutError(IoErrorCodeFromErrno(statError), statError);
        throw NotRegularError(st.st_mode);
    }
    ::fcntl(Handle, F_SETFL, ::fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
}

TFile::~TFile() {
    if (Handle >= 0) ::close(Handle);
}

void TFile::Seek(std::int64_t position) {
    if (position < 0) throw EInOutError(ioNegativeSeek);
    if (::lseek(Handle, position, SEEK_SET) < 0) RaiseLastOSError();
    Position = position;
}

std::size_t TFile::BlockRead(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(Handle, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RaiseLastOSError();
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    Position += static_cast<std::int64_t>(done);
    return done;
}

std::int64_t TFile::FileSize() const {
    struct stat st {};
    if (::fstat(Handle, &st) < 0) RaiseLastOSError();
    return st.st_size;
}

void TFile::Close() {
    if (Handle < 0) return;
    const int handle = Handle;
    Handle = -1;
    if (::close(handle) < 0) RaiseLastOSError();
}

} // namespace rtl
