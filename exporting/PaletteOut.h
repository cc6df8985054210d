#pragma once

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace exporting {

// The 256 colours of palette in the format that the extension of name names.
std::vector<std::uint8_t> EncodePaletteAs(const std::string& name, const res::TPalette& palette);

} // namespace exporting
