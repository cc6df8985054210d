#pragma once

#include "resources/ResourceTypes.h"

#include <optional>
#include <string>

namespace res {

// What a file is opened as, by its name.
enum class TFileKind { fkPalette, fkView, fkPicture };

// A kind of file with its extension (dot included, lower case) and, for a view or a picture, the
// resource it holds (lkNone for a palette).
struct TFileKindEntry {
    TFileKind Kind;
    const char* Extension;
    LoadedKind Resource;
};

// The one table of the kinds of file every program opens: whatever tells a kind from a name, or
// looks for files of a kind, asks it.
inline constexpr TFileKindEntry kFileKinds[] = {
    {TFileKind::fkView, ".v56", lkView},
    {TFileKind::fkPicture, ".p56", lkPicture},
    {TFileKind::fkPalette, ".pal", lkNone},
};

// The kind that the extension of name names, in any case; none for any other name.
std::optional<TFileKind> FileKindFromName(const std::string& name);

// The kind of resource a file's name says it holds: ".v56" a view, ".p56" a picture, in any
// case; none for any other name.
std::optional<LoadedKind> KindFromFileName(const std::string& name);

// "view", "picture" or "none", as reports name the kinds.
const char* KindName(LoadedKind kind);

} // namespace res
