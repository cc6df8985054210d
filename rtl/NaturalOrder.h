#pragma once

#include <string>

namespace rtl {

// The order a person sorts file names in: letters without regard to case, and runs of digits by
// their value, so "img2" comes before "IMG10". Names that differ only in case or in leading zeros
// are ordered by their bytes, so the order is total.
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace rtl
