#pragma once

#include <span>
#include <string>

namespace exporting {

// What an output file is for, as bits; one format may serve several uses (a PNG holds a cell or a
// sheet), and a flag may take several (-o writes a cell or an animation).
using TOutputUses = unsigned;
inline constexpr TOutputUses kUseCell = 1, kUseAnimation = 2, kUseSheet = 4, kUsePalette = 8;

enum class TFormatId { Bmp, Png, Gif, Gpl, Act, Jasc, Json };

// One output format: the extension that names it (lower case, any case accepted), what it is
// called in help texts, and what it can hold.
struct TOutputFormat {
    TFormatId Id;
    const char* Extension;
    const char* Description;
    TOutputUses Uses;
};

// Every format the exporter writes: the checks of output names, the help texts and the error
// messages all come from here, so a new format is one row (and its writer).
std::span<const TOutputFormat> OutputFormats();

// The format that name's extension gives among those serving any of uses; null when none does.
const TOutputFormat* FormatFor(const std::string& name, TOutputUses uses);
// The extensions that serve any of uses, as a text: ".bmp, .png or .gif".
std::string ExtensionList(TOutputUses uses);
// The formats that serve any of uses by their names, as a text: "BMP or PNG".
std::string NameList(TOutputUses uses);
// The same with each format's description: ".gpl (GIMP palette), .act (...) ...".
std::string DescribedList(TOutputUses uses);

} // namespace exporting
