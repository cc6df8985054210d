#pragma once

#include <string>

namespace exporting {

// The bare file name without its extension.
std::string Stem(const std::string& name);
// name with its extension replaced by ext (dot included), or ext appended if it has none.
std::string WithExt(const std::string& name, const std::string& ext);

} // namespace exporting
