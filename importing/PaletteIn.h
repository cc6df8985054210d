#pragma once

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <span>
#include <string>

namespace imp {

// A palette file larger than this is refused unread: 256 colours take a few KiB in any format.
inline constexpr std::uint64_t kMaxPaletteFileBytes = 1ull << 20;

// 256 colours from a palette file in any format the exporter writes (.gpl, .act, .jasc, .json)
// or a palette file of the resources' own format (.pal; one that begins "JASC-PAL" is read as
// JASC). Colours a file does not give are black.
res::TPalette ReadPaletteFile(const std::string& name, std::span<const std::uint8_t> bytes);

} // namespace imp
