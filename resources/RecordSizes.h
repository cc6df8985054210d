#pragma once

// The bytes of each record that reading uses, from its first byte: the readers take no record
// that the data cuts shorter, and the check of a well-formed resource wants each record at least
// this large.

#include "resources/DataReader.h"

namespace res {

inline constexpr TOffset kViewHeaderSize = 18;
inline constexpr TOffset kViewLoopSize = 16;
inline constexpr TOffset kViewCellLabelSize = 10; // size, shifts, transparent colour, compression
inline constexpr TOffset kViewCellRawSize = 28;   // ... and offset A
inline constexpr TOffset kViewCellRleSize = 36;   // ... and offsets B and C
inline constexpr TOffset kPicHeaderSize = 14;
inline constexpr TOffset kPicCellSize = 42;

} // namespace res
