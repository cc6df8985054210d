// The table of output formats and the texts made from it.

#include "exporting/Formats.h"

#include "exporting/ExportBytes.h"
#include "exporting/PaletteOut.h"
#include "rtl/Path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace exporting {

namespace {

// Row order shows in the results: FormatsFor keeps it, so the texts list the formats in it. An
// extension must be lower case and start with its dot, since FormatFor compares it with a
// lower-cased one and NameList skips its first character. Image rows set WriteImage and palette
// rows WritePalette; the other pointer stays null.
const TOutputFormat kFormats[] = {
    {.Id = TFormatId::Bmp,
     .Extension = ".bmp",
     .Description = "the bitmap the viewer shows",
     .FilterName = "Bitmaps",
     .Uses = kUseCell,
     .WriteImage = BitmapBytes,
     .Enlarges = false},
    {.Id = TFormatId::Png,
     .Extension = ".png",
     .Description = "indexed PNG",
     .FilterName = "PNG Images",
     .Uses = kUseCell | kUseSheet,
     .WriteImage = CellPngBytes,
     .OfferedFirst = true},
    {.Id = TFormatId::Gif,
     .Extension = ".gif",
     .Description = "animated GIF",
     .FilterName = "GIF Animations",
     .Uses = kUseAnimation,
     .WriteImage = AnimationGifBytes},
    {.Id = TFormatId::Gpl,
     .Extension = ".gpl",
     .Description = "GIMP palette",
     .FilterName = "GIMP Palettes",
     .Uses = kUsePalette,
     .WritePalette = GplBytes},
    {.Id = TFormatId::Act,
     .Extension = ".act",
     .Description = "Adobe colour table",
     .FilterName = "Adobe Colour Tables",
     .Uses = kUsePalette,
     .WritePalette = ActBytes},
    {.Id = TFormatId::Jasc,
     .Extension = ".jasc",
     .Description = "JASC-PAL",
     .FilterName = "JASC Palettes",
     .Uses = kUsePalette,
     .WritePalette = JascBytes},
    {.Id = TFormatId::Json,
     .Extension = ".json",
     .Description = "JSON array of [r, g, b]",
     .FilterName = "JSON Palettes",
     .Uses = kUsePalette,
     .WritePalette = JsonPaletteBytes},
};

// Keeps a row that shares at least one bit with uses: kUseCell | kUseAnimation gives the bitmap,
// PNG and GIF rows, in that order. The pointers lead into the static table, so they stay valid
// after the vector is gone.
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
        // With three items, i = 1 gets a comma and i = 2, where i + 1 equals the size, gets " or
        // "; a lone item gets neither, and no items give an empty text.
        if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
        text += item(*formats[i]);
    }
    return text;
}

} // namespace

std::span<const TOutputFormat> OutputFormats() {
    return kFormats;
}

// An extension in the table still gives null when its row serves none of uses: "a.gpl" asked for
// with kUseCell finds nothing.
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
        // toupper is undefined for negative values other than EOF, hence the unsigned char
        // parameter.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return name;
    });
}

std::string DialogFilter(TOutputUses uses) {
    std::vector<const TOutputFormat*> formats = FormatsFor(uses);
    // For kUseCell this turns bitmap, PNG into PNG, bitmap; being stable, it leaves the other
    // formats in table order.
    std::stable_partition(formats.begin(), formats.end(),
                          [](const TOutputFormat* f) { return f->OfferedFirst; });
    std::string filter;
    for (const TOutputFormat* f : formats)
        filter += std::string(filter.empty() ? "" : "|") + f->FilterName + "|*" + f->Extension;
    return filter;
}

std::string DescribedList(TOutputUses uses) {
    return Listed(uses, [](const TOutputFormat& f) {
        return std::string(f.Extension) + " (" + f.Description + ")";
    });
}

} // namespace exporting
