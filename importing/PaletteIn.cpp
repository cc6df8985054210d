/*
 * Turns the bytes of a palette file into 256 colours. ReadPaletteFile picks one reader by the
 * lower-cased extension, looking at the first bytes as well for .pal. The text and JSON readers
 * append colours through Put, which holds the range and count checks, while the two binary readers
 * take whole blocks. Input a reader refuses ends in an EInputError, so no half-read palette is
 * returned.
 */
#include "importing/PaletteIn.h"

#include "importing/SheetJson.h"
#include "importing/Texts.h"
#include "resources/ResourceState.h"
#include "rtl/Path.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <sstream>

namespace imp {

namespace {

std::string Lower(std::string text) {
    // Each char goes to tolower as unsigned char, since a negative value other than EOF is
    // undefined there.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string AsText(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Appends one colour at count and moves count on. A colour past the last entry is refused, and so
// is a channel outside 0 to 255, which the cast would otherwise wrap: 256 would become 0.
void Put(res::TPalette& palette, std::size_t& count, int r, int g, int b) {
    const auto channel = [](int v) {
        if (v < 0 || v > 255) throw EInputError(kPaletteFileBad);
        return static_cast<std::uint8_t>(v);
    };
    if (count >= palette.size()) throw EInputError(kPaletteFileBad);
    palette[count++] = {0, channel(r), channel(g), channel(b)};
}

// Lines of three whole numbers after the format's header lines: GIMP's (and its comments) or
// JASC's three.
res::TPalette TextLines(const std::string& text, bool gimp) {
    if (gimp ? !text.starts_with("GIMP Palette") : !text.starts_with("JASC-PAL"))
        throw EInputError(kPaletteFileBad);
    res::TPalette palette{};
    std::size_t count = 0;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // getline leaves the '\r' of a CRLF ending in place. Kept, it would make a blank line look
        // non-empty, and the line would then fail as a colour.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // GIMP's header lines are known by how they begin, wherever they stand. JASC's are known
        // by position alone, so lines two and three are skipped unread.
        const bool header = gimp ? line.empty() || line[0] == '#' || line.starts_with("GIMP") ||
                                       line.starts_with("Name:") || line.starts_with("Columns:")
                                 : lineNumber <= 3 || line.empty();
        if (header) continue;
        std::istringstream fields(line);
        int r = 0, g = 0, b = 0;
        // Reading stops after the third number, so "255 0 0 Red" gives 255, 0, 0 and the name is
        // ignored.
        if (!(fields >> r >> g >> b)) throw EInputError(kPaletteFileBad);
        Put(palette, count, r, g, b);
    }
    return palette;
}

res::TPalette Act(std::span<const std::uint8_t> bytes) {
    // 768 is 256 colours of three bytes, so colour 2 lies at bytes 6 to 8. Bytes after the 768th
    // are ignored.
    if (bytes.size() < 768) throw EInputError(kPaletteFileBad);
    res::TPalette palette{};
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = {0, bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return palette;
}

res::TPalette Json(std::span<const std::uint8_t> bytes) {
    const nlohmann::json::parser_callback_t depthCheck =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            // The callback runs during the parse, so nesting that is too deep stops it midway.
            // Returning true keeps each parsed value.
            if (depth > kMaxJsonDepth) throw EInputError(JsonTooDeepText(kMaxJsonDepth));
            return true;
        };
    nlohmann::json colours;
    try {
        colours = nlohmann::json::parse(bytes.begin(), bytes.end(), depthCheck);
    } catch (const nlohmann::json::exception& e) {
        throw EInputError(JsonErrorText(e.what()));
    }
    if (!colours.is_array()) throw EInputError(kPaletteFileBad);
    res::TPalette palette{};
    std::size_t count = 0;
    for (const auto& c : colours) {
        if (!c.is_array() || c.size() != 3) throw EInputError(kPaletteFileBad);
        // A number written as 12.0 is refused too, because get would quietly turn a fraction into
        // a whole number.
        for (const auto& v : c)
            if (!v.is_number_integer()) throw EInputError(kPaletteFileBad);
        Put(palette, count, c[0].get<int>(), c[1].get<int>(), c[2].get<int>());
    }
    return palette;
}

res::TPalette OwnFormat(std::span<const std::uint8_t> bytes) {
    // The block is loaded into a state of its own, so the resource being imported is left alone.
    res::TResourceState state;
    const res::TPaletteShortfall shortfall = state.LoadPalBytes(bytes);
    if (shortfall.BlockCut) throw EInputError(kPaletteFileBad);
    return state.Palette;
}

} // namespace

res::TPalette ReadPaletteFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string ext = Lower(rtl::ExtractFileExt(name));
    // "JASC-PAL" is eight characters long. The min is needed because first must not ask for more
    // bytes than the span holds.
    const std::string text = AsText(bytes.first(std::min<std::size_t>(bytes.size(), 8)));
    if (ext == ".gpl") return TextLines(AsText(bytes), true);
    // This test has to come before the plain .pal one below, which would take JASC text for the
    // resources' own format.
    if (ext == ".jasc" || (ext == ".pal" && text.starts_with("JASC-PAL")))
        return TextLines(AsText(bytes), false);
    if (ext == ".act") return Act(bytes);
    if (ext == ".json") return Json(bytes);
    if (ext == ".pal") return OwnFormat(bytes);
    throw EInputError(kPaletteBlockFormat);
}

} // namespace imp
