#pragma once

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace exporting {

// The 256 colours of palette in the format that the extension of name names.
std::vector<std::uint8_t> EncodePaletteAs(const std::string& name, const res::TPalette& palette);

// The writers of the palette formats (the format table's rows), for a file of that name.
// GIMP palette, which names itself after the file's stem.
std::vector<std::uint8_t> GplBytes(const std::string& name, const res::TPalette& palette);
// Adobe colour table.
std::vector<std::uint8_t> ActBytes(const std::string& name, const res::TPalette& palette);
// JASC-PAL.
std::vector<std::uint8_t> JascBytes(const std::string& name, const res::TPalette& palette);
// A JSON array of [r, g, b].
std::vector<std::uint8_t> JsonPaletteBytes(const std::string& name, const res::TPalette& palette);

} // namespace exporting
