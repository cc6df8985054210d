#pragma once

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace exporting {

// Whether the extension of name (any case) is one of the palette formats written here:
// .gpl (GIMP palette), .act (Adobe colour table), .jasc (JASC-PAL), .json.
bool IsPaletteFormat(const std::string& name);

// The 256 colours of palette in the format that the extension of name names.
std::vector<std::uint8_t> EncodePaletteAs(const std::string& name, const res::TPalette& palette);

} // namespace exporting
