#pragma once

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace imp {

// 256 colours from a palette file in any format the exporter writes (.gpl, .act, .jasc, .json)
// or a palette file of the resources' own format (.pal; one that begins "JASC-PAL" is read as
// JASC). Colours a file does not give are black.
res::TPalette ReadPaletteFile(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace imp
