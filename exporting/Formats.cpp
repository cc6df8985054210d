#include "exporting/Formats.h"

#include "rtl/Path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace exporting {

namespace {

constexpr TOutputFormat kFormats[] = {
    {TFormatId::Bmp, ".bmp", "the bitmap the viewer shows", kUseCell},
    {TFormatId::Png, ".png", "indexed PNG", kUseCell | kUseSheet},
    {TFormatId::Gif, ".gif", "animated GIF", kUseAnimation},
    {TFormatId::Gpl, ".gpl", "GIMP palette", kUsePalette},
    {TFormatId::Act, ".act", "Adobe colour table", kUsePalette},
    {TFormatId::Jasc, ".jasc", "JASC-PAL", kUsePalette},
    {TFormatId::Json, ".json", "JSON array of [r, g, b]", kUsePalette},
};

std::vector<const TOutputFormat*> FormatsFor(TOutputUses uses) {
    std::vector<const TOutputFormat*> found;
    for (const TOutputFormat& f : kFormats)
        if (f.Uses & uses) found.push_back(&f);
    return found;
}

// "a, b or c" of the items.
template <typename F> std::string Listed(TOutputUses uses, F&& item) {
    const std::vector<const TOutputFormat*> formats = FormatsFor(uses);
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
        text += item(*formats[i]);
    }
    return text;
}

} // namespace

std::span<const TOutputFormat> OutputFormats() {
    return kFormats;
}

const TOutputFormat* FormatFor(const std::string& name, TOutputUses uses) {
    const std::string ext = rtl::LowerFileExt(name);
    for (const TOutputFormat* f : FormatsFor(uses))
        if (ext == f->Extension) return f;
    return nullptr;
}

std::string ExtensionList(TOutputUses uses) {
    return Listed(uses, [](const TOutputFormat& f) { return std::string(f.Extension); });
}

std::string NameList(TOutputUses uses) {
    return Listed(uses, [](const TOutputFormat& f) {
        std::string name(f.Extension + 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return name;
    });
}

std::string DescribedList(TOutputUses uses) {
    return Listed(uses, [](const TOutputFormat& f) {
        return std::string(f.Extension) + " (" + f.Description + ")";
    });
}

} // namespace exporting
