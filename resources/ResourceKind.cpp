#include "resources/ResourceKind.h"

#include "rtl/Path.h"

#include <algorithm>
#include <cctype>

namespace res {

std::optional<LoadedKind> KindFromFileName(const std::string& name) {
    std::string ext = rtl::ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".v56") return lkView;
    if (ext == ".p56") return lkPicture;
    return std::nullopt;
}

const char* KindName(LoadedKind kind) {
    switch (kind) {
    case lkView:
        return "view";
    case lkPicture:
        return "picture";
    case lkNone:
        break;
    }
    return "none";
}

} // namespace res
