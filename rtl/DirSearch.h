#pragma once

#include <memory>
#include <string>

namespace rtl {

struct TSearchHandle;

// A directory search in progress and its last match. Name is the bare file name, without folder.
struct TSearchRec {
    TSearchRec();
    ~TSearchRec();
    TSearchRec(TSearchRec&&) noexcept;
    TSearchRec& operator=(TSearchRec&&) noexcept;

    std::string Name;

    std::unique_ptr<TSearchHandle> Handle;
};

// Result codes of the search calls: 0 for a match, else an I/O error code.
enum : int { srNoMoreFiles = 18 };

// Starts a search for "folder/pattern", where the pattern may hold '*' and '?' and is matched
// without regard to letter case. Only ordinary files match: no folders, no hidden files (whose
// names start with '.'), nothing that is not a regular file. Matches come in the order the file
// system lists them. Returns 0 and fills rec on a match.
int FindFirst(const std::string& mask, TSearchRec& rec);
// Moves to the next match; returns 0 or srNoMoreFiles.
int FindNext(TSearchRec& rec);
// Ends the search and releases what it holds.
void FindClose(TSearchRec& rec);

// Case-insensitive wildcard match of a bare name against a pattern of '*' and '?'.
bool MatchesMask(const std::string& name, const std::string& pattern);

} // namespace rtl
