#pragma once

#include <string>

namespace rtl {

// The folder part of a path: everything up to and including the last '/', or "" if none.
std::string ExtractFilePath(const std::string& name);
// The bare name: everything after the last '/'.
std::string ExtractFileName(const std::string& name);
// The extension: from the last '.' after the last '/', dot included, or "" if none.
std::string ExtractFileExt(const std::string& name);
// The extension as ExtractFileExt gives it, in lower case (ASCII letters only).
std::string LowerFileExt(const std::string& name);

} // namespace rtl
