#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace exporting {

// Refuses name when it exists and may not be overwritten: checked before any work is done.
void RequireFree(const std::string& name, bool overwrite);

// Writes bytes to a new hidden file beside name, then renames it to name in one step: nobody
// ever sees a half-written file under the final name, and an interrupted run leaves at most the
// hidden file behind. Without overwrite an existing name is kept and an error raised, even when
// it appeared while the bytes were being written. Errors carry the I/O error texts.
void WriteFileAtomically(const std::string& name, std::span<const std::uint8_t> bytes,
                         bool overwrite);

} // namespace exporting
