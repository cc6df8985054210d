#pragma once

#include "resources/ResourceTypes.h"

#include <optional>
#include <string>

namespace res {

// The kind of resource a file's name says it holds: ".v56" a view, ".p56" a picture, in any
// case; none for any other name.
std::optional<LoadedKind> KindFromFileName(const std::string& name);

// "view", "picture" or "none", as reports name the kinds.
const char* KindName(LoadedKind kind);

} // namespace res
