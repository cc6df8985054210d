/*
 * Looks up a name's lower-cased extension in kFileKinds, so the file kind and the resource kind of
 * a name come from the same row.
 */
#include "resources/ResourceKind.h"

#include "rtl/Path.h"

namespace res {

namespace {

const TFileKindEntry* EntryForName(const std::string& name) {
    const std::string ext = rtl::LowerFileExt(name);
    for (const TFileKindEntry& entry : kFileKinds)
        if (ext == entry.Extension) return &entry;
    return nullptr;
}

} // namespace

std::optional<TFileKind> FileKindFromName(const std::string& name) {
    const TFileKindEntry* entry = EntryForName(name);
    if (!entry) return std::nullopt;
    return entry->Kind;
}

std::optional<LoadedKind> KindFromFileName(const std::string& name) {
    const TFileKindEntry* entry = EntryForName(name);
    // A palette has a row but no resource, so "a.pal" gives none here while FileKindFromName gives
    // fkPalette.
    if (!entry || entry->Resource == lkNone) return std::nullopt;
    return entry->Resource;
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
