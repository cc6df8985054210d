#include "exporting/PaletteOut.h"

#include "exporting/FileError.h"
#include "exporting/Formats.h"
#include "exporting/Names.h"
#include "exporting/Texts.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace exporting {

namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes FromText(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string Rgb(const res::TPalEntry& e, const char* separator) {
    return std::to_string(e.Red) + separator + std::to_string(e.Green) + separator +
           std::to_string(e.Blue);
}

// The palette's name for its one header line: the file's stem with line breaks and other
// control characters as spaces.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

} // namespace

// GIMP palette: a header, then one "R G B<tab>name" line per colour.
TBytes GplBytes(const std::string& name, const res::TPalette& palette) {
    std::string text = "GIMP Palette\nName: " + OneLine(Stem(name)) + "\nColumns: 16\n#\n";
    for (std::size_t i = 0; i < palette.size(); ++i)
        text += Rgb(palette[i], " ") + "\tIndex " + std::to_string(i) + "\n";
    return FromText(text);
}

// Adobe colour table: 256 records of red, green and blue bytes, nothing else.
TBytes ActBytes(const std::string&, const res::TPalette& palette) {
    TBytes bytes;
    bytes.reserve(768);
    for (const res::TPalEntry& e : palette)
        bytes.insert(bytes.end(), {e.Red, e.Green, e.Blue});
    return bytes;
}

// JASC-PAL, as Paint Shop Pro writes it: CR LF line ends.
TBytes JascBytes(const std::string&, const res::TPalette& palette) {
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (const res::TPalEntry& e : palette)
        text += Rgb(e, " ") + "\r\n";
    return FromText(text);
}

TBytes JsonPaletteBytes(const std::string&, const res::TPalette& palette) {
    nlohmann::json colours = nlohmann::json::array();
    for (const res::TPalEntry& e : palette)
        colours.push_back({e.Red, e.Green, e.Blue});
    return FromText(colours.dump() + "\n");
}

std::vector<std::uint8_t> EncodePaletteAs(const std::string& name, const res::TPalette& palette) {
    const TOutputFormat* format = FormatFor(name, kUsePalette);
    if (!format) throw EExportError(UnknownPaletteFormatText(ExtensionList(kUsePalette)));
    return format->WritePalette(name, palette);
}

} // namespace exporting
