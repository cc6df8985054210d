/*
 * Splits paths at the last '/', as text only, without asking the file system. NameStart gives the
 * one split point, so folder and bare name joined give back the input.
 */
#include "rtl/Path.h"

#include <algorithm>
#include <cctype>

namespace rtl {

namespace {
std::size_t NameStart(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}
} // namespace

std::string ExtractFilePath(const std::string& name) {
    return name.substr(0, NameStart(name));
}

std::string ExtractFileName(const std::string& name) {
    return name.substr(NameStart(name));
}

std::string ExtractFileExt(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // In "dir.v56/x" the dot at 3 lies before the name's start at 8: no extension.
    if (dot == std::string::npos || dot < NameStart(name)) return "";
    return name.substr(dot);
}

std::string LowerFileExt(const std::string& name) {
    std::string ext = ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

} // namespace rtl
