/*
 * Runs the exporter on small palette and view files made on the spot, reads back the palette file
 * it writes and compares it with the expected colours. Parse turns each format into one list of
 * colours, so a single expected list serves them all. Layout that parsing would hide, such as
 * header text and total size, is checked on the raw bytes first.
 */
#include "ExportSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

std::string Text(const enc::TBytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The colours of "R G B" lines after skip header lines; sep ends each line.
std::vector<TRgb> RgbLines(const std::string& text, std::size_t skip, const std::string& sep) {
    std::vector<TRgb> colours;
    std::size_t at = 0;
    // Text after the last separator is dropped, so a file whose final line lacks its ending yields
    // one colour too few and fails the comparison.
    for (std::size_t line = 0; at < text.size(); ++line) {
        const std::size_t end = text.find(sep, at);
        if (end == std::string::npos) break;
        if (line >= skip) {
            std::istringstream in(text.substr(at, end - at));
            // A blank line leaves all three at -1, which becomes 255, 255, 255 and still counts as
            // a colour, so a stray line shows up as a longer list.
            int r = -1, g = -1, b = -1;
            in >> r >> g >> b;
            colours.push_back({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        }
        at = end + sep.size();
    }
    return colours;
}

std::vector<TRgb> Parse(const std::string& ext, const enc::TBytes& bytes) {
    if (ext == ".act") {
        std::vector<TRgb> colours;
        // One or two bytes left over at the end are ignored here; the caller's size check catches
        // them.
        for (std::size_t i = 0; i + 2 < bytes.size(); i += 3)
            colours.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        return colours;
    }
    if (ext == ".json") return nlohmann::json::parse(Text(bytes)).get<std::vector<TRgb>>();
    // The header lines skipped are the signature, the version and the count.
    if (ext == ".jasc") return RgbLines(Text(bytes), 3, "\r\n");
    return RgbLines(Text(bytes), 4, "\n");
}

} // namespace

// Each format holds the 256 colours in force: the palette file's, overlaid by the view's own
// block from index 100 on, in order; the extension is matched in any case.
TEST(PaletteOut, EveryFormatHoldsTheColoursInForce) {
    TTempDir dir;
    const std::string pal = dir.Write("base.pal", enc::EncodePalFile(0, DistinctColours(), true));
    // 156 colours from index 100 reach exactly index 255.
    const std::vector<enc::TColour> own(156, enc::TColour{1, 2, 3, 0});
    enc::TViewSpec spec;
    spec.Loops = {{0, 0, {RawCell(1, 1, {0})}}};
    spec.Palette = enc::PaletteBlock(100, own);
    const std::string view = dir.Write("v.v56", enc::EncodeView(spec));
    std::vector<TRgb> expected = AsRgb(DistinctColours());
    std::fill(expected.begin() + 100, expected.end(), TRgb{1, 2, 3});

    // The name carries the case given to the exporter, while ext is the lower-case key for Parse.
    // A size of 0 means the length is not checked.
    const struct {
        std::string name, ext, header;
        std::size_t size;
    } cases[] = {{"p.gpl", ".gpl", "GIMP Palette\nName: p\n", 0},
                 {"p.ACT", ".act", "", 768},
                 {"p.jasc", ".jasc", "JASC-PAL\r\n0100\r\n256\r\n", 0},
                 {"p.json", ".json", "[[0,255,0],", 0}};
    for (const auto& c : cases) {
        const TRun run =
            Export("--palette " + pal + " --palette-out " + dir.Join(c.name) + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const enc::TBytes bytes = testing_support::ReadAll(dir.Join(c.name));
        EXPECT_EQ(Text(bytes).substr(0, c.header.size()), c.header) << c.name;
        if (c.size) {
            EXPECT_EQ(bytes.size(), c.size);
        }
        EXPECT_EQ(Parse(c.ext, bytes), expected) << c.name;
    }
}

// Without a resource the palette files alone are converted.
TEST(PaletteOut, PaletteFilesAloneConvert) {
    TTempDir dir;
    const std::string pal = dir.Write("base.pal", enc::EncodePalFile(0, GreyColours(), false));
    const TRun run = Export("--palette-out " + dir.Join("g.act") + " --palette " + pal);
    ASSERT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(Parse(".act", testing_support::ReadAll(dir.Join("g.act"))), AsRgb(GreyColours()));
}

// A GIMP palette's name is one header line, whatever characters the file name holds.
TEST(PaletteOut, GplNameIsOneLine) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    // The newline becomes one space, the return and tab become two, and the extension is dropped.
    const std::string out = dir.Join("two\nlines\r\tname.gpl");
    const TRun run = Export("--palette-out '" + out + "' " + view);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const std::string text = Text(testing_support::ReadAll(out));
    // Comparing everything before the first "#" line makes a name split over two lines fail.
    EXPECT_EQ(text.substr(0, text.find("#\n")),
              "GIMP Palette\nName: two lines  name\nColumns: 16\n");
}
