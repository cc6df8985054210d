#include "exporting/Names.h"

#include "rtl/Path.h"

#include <algorithm>
#include <cctype>

namespace exporting {

std::string LowerExt(const std::string& name) {
    std::string ext = rtl::ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::string Stem(const std::string& name) {
    const std::string bare = rtl::ExtractFileName(name);
    return bare.substr(0, bare.size() - rtl::ExtractFileExt(bare).size());
}

std::string WithExt(const std::string& name, const std::string& ext) {
    return name.substr(0, name.size() - rtl::ExtractFileExt(name).size()) + ext;
}

} // namespace exporting
