/*
 * Cuts an extension off by its length, so a name without one stays whole; Stem drops the folder
 * too, WithExt keeps it.
 */
#include "exporting/Names.h"

#include "rtl/Path.h"

namespace exporting {

std::string Stem(const std::string& name) {
    const std::string bare = rtl::ExtractFileName(name);
    return bare.substr(0, bare.size() - rtl::ExtractFileExt(bare).size());
}

std::string WithExt(const std::string& name, const std::string& ext) {
    return name.substr(0, name.size() - rtl::ExtractFileExt(name).size()) + ext;
}

} // namespace exporting
