#pragma once

#include "exporting/Staging.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace exporting {

// Refuses name when it exists and may not be overwritten, or when it cannot be written at all (a
// name too long, a folder that is not there): checked before any work is done.
void RequireFree(const std::string& name, bool overwrite);

// Refuses a folder to write in that is not there (kNoOutputFolder) or is not a folder; "" is the
// current folder. No output makes the folder it is named in.
void RequireFolder(const std::string& folder);

// Writes bytes to a new hidden file beside name, then renames it to name in one step: nobody
// ever sees a half-written file under the final name. The hidden file goes when the process is
// ended by SIGTERM or SIGINT; one killed outright may leave it, for RemoveLeftovers. Without
// overwrite an existing name is kept and an error raised, even when it appeared while the bytes
// were being written. Errors carry the I/O error texts.
void WriteFileAtomically(const std::string& name, std::span<const std::uint8_t> bytes,
                         bool overwrite);

// Moves the file from to its name to in one step: replacing what is there with overwrite, else
// only where nothing is, not even something that appeared meanwhile. Raises the system's error
// (EEXIST for a name that may not be replaced).
void MoveIntoPlace(const std::string& from, const std::string& to, bool overwrite);

// A hidden folder in folder, beside an export's files, where they are written under their own
// names (a sheet's JSON names its image) before they are moved into place together. It goes with
// whatever is still in it, also when the process is ended by SIGTERM or SIGINT; one that a
// process killed outright left behind goes when the next export meets it (made here too).
class TStagingFolder {
  public:
    explicit TStagingFolder(const std::string& folder);
    ~TStagingFolder();
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    // Where the file of name is written before it is moved into place.
    std::string Staged(const std::string& name) const;
    // Moves the staged file of name to name (MoveIntoPlace).
    void MoveIntoPlace(const std::string& name, bool overwrite) const;

    std::string Path; // ends in "/"

  private:
    std::optional<TRemovedOnSignal> OnSignal;
};

} // namespace exporting
