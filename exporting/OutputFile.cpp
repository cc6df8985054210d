#include "exporting/OutputFile.h"

#include "exporting/FileError.h"
#include "exporting/Staging.h"
#include "exporting/Texts.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace {

// A hidden name of bounded length in the folder of target, whatever the length of target's own
// name: the process's hidden prefix, 16 random hexadecimal digits, ".part".
std::string TempNameFor(const std::string& target) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    return rtl::ExtractFilePath(target) + HiddenPrefix() + digits + ".part";
}

// Moves from to its name to in one step, replacing what is there only with overwrite; false with
// errno set when it cannot.
bool Move(const std::string& from, const std::string& to, bool overwrite) {
    if (overwrite) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The hidden file being written; removed unless it was moved into place.
class TTempFile {
  public:
    explicit TTempFile(const std::string& target) {
        // The mode is that of any new file: 0666 less the umask. A name already taken (by
        // another run, or left by a killed one) is drawn again.
        for (int attempt = 0; attempt < 100 && Handle < 0; ++attempt) {
            Name = TempNameFor(target);
            do {
                Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (Handle < 0 && errno == EINTR);
            if (Handle < 0 && errno != EEXIST) break;
        }
        if (Handle < 0 && errno == ENOENT) throw EExportError(kNoOutputFolder);
        if (Handle < 0) rtl::RaiseLastOSError();
        OnSignal.emplace(Name);
    }
    ~TTempFile() {
        if (Handle >= 0) ::close(Handle);
        if (!Moved) ::unlink(Name.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    void Write(std::span<const std::uint8_t> bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(Handle, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) rtl::RaiseLastOSError();
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
    }

    void Close() {
        const int handle = Handle;
        Handle = -1;
        if (::close(handle) != 0) rtl::RaiseLastOSError();
    }

    void MoveTo(const std::string& target, bool overwrite) {
        if (!Move(Name, target, overwrite)) {
            if (errno == EEXIST) throw EExportError(kFileExists);
            rtl::RaiseLastOSError();
        }
        Moved = true;
        OnSignal.reset();
    }

  private:
    std::string Name;
    int Handle = -1;
    bool Moved = false;
    std::optional<TRemovedOnSignal> OnSignal; // until it is moved into place
};

} // namespace

void RequireFree(const std::string& name, bool overwrite) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0) {
        if (!overwrite) throw EExportError(kFileExists);
        return;
    }
    // A name longer than the system takes, or in a folder that is not there, fails now rather
    // than after the work, with the error its writing would give.
    if (errno != ENOENT) rtl::RaiseLastOSError();
    RequireFolder(rtl::ExtractFilePath(name));
}

void RequireFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
        if (errno == ENOENT) throw EExportError(kNoOutputFolder);
        rtl::RaiseLastOSError();
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        rtl::RaiseLastOSError();
    }
}

void MoveIntoPlace(const std::string& from, const std::string& to, bool overwrite) {
    if (!Move(from, to, overwrite)) rtl::RaiseLastOSError();
}

TStagingFolder::TStagingFolder(const std::string& folder) {
    RequireFolder(folder);
    RemoveLeftovers(folder);
    std::string pattern = folder + HiddenPrefix() + "XXXXXX";
    if (!::mkdtemp(pattern.data())) rtl::RaiseLastOSError();
    Path = pattern + "/";
    OnSignal.emplace(pattern);
}

TStagingFolder::~TStagingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
}

std::string TStagingFolder::Staged(const std::string& name) const {
    return Path + rtl::ExtractFileName(name);
}

void TStagingFolder::MoveIntoPlace(const std::string& name, bool overwrite) const {
    exporting::MoveIntoPlace(Staged(name), name, overwrite);
}

void WriteFileAtomically(const std::string& name, std::span<const std::uint8_t> bytes,
                         bool overwrite) {
    TTempFile temp(name);
    temp.Write(bytes);
    temp.Close();
    temp.MoveTo(name, overwrite);
}

} // namespace exporting
