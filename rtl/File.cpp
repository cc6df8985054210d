#include "rtl/File.h"

#include "rtl/IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rtl {

TFile::TFile(const std::string& name) {
    do {
        Handle = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (Handle < 0 && errno == EINTR);
    if (Handle < 0) RaiseLastOSError();
    // A folder opens like a file here but cannot be read as one.
    struct stat st {};
    if (::fstat(Handle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(Handle);
        Handle = -1;
        throw EInOutError(ioAccessDenied);
    }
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
