#pragma once

#include <cstdint>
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

} // namespace exporting
