#include "rtl/DirSearch.h"

#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace rtl {

struct TSearchHandle {
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> Dir;
    std::string Pattern;
};

TSearchRec::TSearchRec() = default;
TSearchRec::~TSearchRec() = default;
TSearchRec::TSearchRec(TSearchRec&&) noexcept = default;
TSearchRec& TSearchRec::operator=(TSearchRec&&) noexcept = default;

bool MatchesMask(const std::string& name, const std::string& pattern) {
    // Iterative wildcard match with one backtrack point: linear in practice, no recursion.
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// Whether a directory entry is an ordinary file matching the pattern. The entry's type comes
// with it on most file systems; only links and unknown types are looked up, relative to the open
// folder, so a step costs the same however large the folder is.
bool IsOrdinaryFile(const TSearchHandle& h, const dirent& entry) {
    if (entry.d_name[0] == '.') return false; // hidden, and "." and ".."
    if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    if (!MatchesMask(entry.d_name, h.Pattern)) return false;
    if (entry.d_type == DT_REG) return true;
    struct stat st {};
    return ::fstatat(::dirfd(h.Dir.get()), entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int FindFirst(const std::string& mask, TSearchRec& rec) {
    FindClose(rec);
    auto handle = std::make_unique<TSearchHandle>();
    const std::string folder = ExtractFilePath(mask);
    handle->Pattern = ExtractFileName(mask);
    handle->Dir.reset(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!handle->Dir) return IoErrorCodeFromErrno(errno);
    rec.Handle = std::move(handle);
    return FindNext(rec);
}

int FindNext(TSearchRec& rec) {
    if (!rec.Handle) return srNoMoreFiles;
    while (const dirent* entry = ::readdir(rec.Handle->Dir.get())) {
        if (!IsOrdinaryFile(*rec.Handle, *entry)) continue;
        rec.Name = entry->d_name;
        return 0;
    }
    return srNoMoreFiles;
}

void FindClose(TSearchRec& rec) {
    rec.Handle.reset();
}

} // namespace rtl
