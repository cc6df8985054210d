#pragma once

// The formats the exporter writes, one row each: the extension that names it, how help texts,
// error messages and the window's dialogs call it, what it can hold and the writer that makes its
// bytes. Adding a format is adding its row (and its writer).

#include "resources/ResourceTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace res {
class TResourceState;
struct TDecodedCell;
} // namespace res

namespace exporting {

struct TExportOptions;

// What an output file is for, as bits; one format may serve several uses (a PNG holds a cell or a
// sheet), and a flag may take several (-o writes a cell or an animation).
using TOutputUses = unsigned;
inline constexpr TOutputUses kUseCell = 1, kUseAnimation = 2, kUseSheet = 4, kUsePalette = 8;

enum class TFormatId { Bmp, Png, Gif, Gpl, Act, Jasc, Json };

// The bytes of -o's image in one format: the chosen cell, or the chosen loop's animation, of the
// held resource as options say. The cells it decoded are added to decoded (for the warnings of
// data that ended early).
using TImageWriter = std::vector<std::uint8_t> (*)(const TExportOptions& options,
                                                   res::TResourceState& state,
                                                   std::vector<res::TDecodedCell>& decoded);
// The bytes of the 256 colours of palette in one format, for a file of that name.
using TPaletteWriter = std::vector<std::uint8_t> (*)(const std::string& name,
                                                     const res::TPalette& palette);

// One output format: the extension that names it (lower case, any case accepted), what it is
// called in help texts and in a dialog's filter, what it can hold, and its writer (an image's or
// a palette's; a sheet is written as an indexed PNG, and --sheet takes only the formats of that
// use).
struct TOutputFormat {
    TFormatId Id;
    const char* Extension;
    const char* Description;
    const char* FilterName;
    TOutputUses Uses;
    TImageWriter WriteImage = nullptr;
    TPaletteWriter WritePalette = nullptr;
    bool Enlarges = true; // writes --scale and --transparent (a bitmap shows what the window shows)
    bool OfferedFirst = false; // a dialog's first choice among the formats of its use
};

// Every format the exporter writes: the checks of output names, the help texts, the error
// messages, the window's dialog filters and the writers all come from here.
std::span<const TOutputFormat> OutputFormats();

// The format that name's extension gives among those serving any of uses; null when none does.
const TOutputFormat* FormatFor(const std::string& name, TOutputUses uses);
// The extensions that serve any of uses, as a text: ".bmp, .png or .gif".
std::string ExtensionList(TOutputUses uses);
// The formats that serve any of uses by their names, as a text: "BMP or PNG".
std::string NameList(TOutputUses uses);
// The same with each format's description: ".gpl (GIMP palette), .act (...) ...".
std::string DescribedList(TOutputUses uses);
// A save dialog's filter of the formats that serve any of uses, the one offered first leading:
// "PNG Images|*.png|Bitmaps|*.bmp".
std::string DialogFilter(TOutputUses uses);

} // namespace exporting
