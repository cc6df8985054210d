#include "ExportSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

std::vector<std::uint8_t> Filled(std::size_t n, std::uint8_t v) {
    return std::vector<std::uint8_t>(n, v);
}

} // namespace

// The chosen loop's cells are the frames, with the delay, the global table of all 256 colours,
// the loop-forever block, restore-to-background disposal and, with --transparent only, each
// cell's own transparent colour.
TEST(GifExport, FramesOfTheChosenLoop) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}},
                                   {0,
                                    0,
                                    {RawCell(2, 2, Filled(4, 3), 3), RawCell(2, 2, Filled(4, 4), 5),
                                     RawCell(2, 2, Filled(4, 6), 6)}}}));
    const struct {
        std::string flags;
        int delayCs;
        std::vector<int> transparent;
    } cases[] = {{"", 10, {-1, -1, -1}},
                 {"--delay 250 --transparent", 25, {3, 5, 6}},
                 {"--transparent --delay 0", 0, {3, 5, 6}}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string out = dir.Join("a" + std::to_string(n++) + ".gif");
        const TRun run = Export("--loop 1 " + c.flags + " -o " + out + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const TGif gif = ReadGif(out);
        EXPECT_EQ(gif.Colours, AsRgb(DistinctColours()));
        EXPECT_TRUE(gif.LoopsForever);
        ASSERT_EQ(gif.Frames.size(), 3u) << c.flags;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(gif.Frames[i].DelayCs, c.delayCs) << c.flags;
            EXPECT_EQ(gif.Frames[i].Transparent, c.transparent[i]) << c.flags;
            EXPECT_EQ(gif.Frames[i].Disposal, 2) << c.flags;
        }
        EXPECT_EQ(gif.Frames[1].Pixels, Filled(4, 4));
    }
}

// Two cells of different size and shift share one canvas, each cell's bottom centre on the same
// point moved by its shifts read as signed 16-bit values:
//   A: 3 x 2, shift (0, 0):  bottom centre column 1, so columns -1..1, rows -2..-1
//   B: 2 x 4, shift (-3, 1): bottom centre column 1, so columns -4..-3, rows -3..0
// The canvas spans columns -4..1 and rows -3..0: 6 x 4, A at (3, 1), B at (0, 0).
TEST(GifExport, CellsShareOneCanvasByBottomCentreAndShift) {
    TTempDir dir;
    const std::vector<std::uint8_t> a = {1, 2, 3, 4, 5, 6};
    const std::vector<std::uint8_t> b = {11, 12, 13, 14, 15, 16, 17, 18};
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(3, 2, a), RawCell(2, 4, b, 0, -3, 1)}}}));
    const struct {
        int scale;
        int width, height;
        int ax, ay, bx, by;
    } cases[] = {{1, 6, 4, 3, 1, 0, 0}, {2, 12, 8, 6, 2, 0, 0}};
    for (const auto& c : cases) {
        const std::string out = dir.Join("s" + std::to_string(c.scale) + ".gif");
        const TRun run = Export("--scale " + std::to_string(c.scale) + " -o " + out + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const TGif gif = ReadGif(out);
        EXPECT_EQ(gif.Width, c.width);
        EXPECT_EQ(gif.Height, c.height);
        ASSERT_EQ(gif.Frames.size(), 2u);
        const TGifFrame& fa = gif.Frames[0];
        const TGifFrame& fb = gif.Frames[1];
        EXPECT_EQ(std::vector<int>({fa.Left, fa.Top, fa.Width, fa.Height}),
                  std::vector<int>({c.ax, c.ay, 3 * c.scale, 2 * c.scale}));
        EXPECT_EQ(std::vector<int>({fb.Left, fb.Top, fb.Width, fb.Height}),
                  std::vector<int>({c.bx, c.by, 2 * c.scale, 4 * c.scale}));
        if (c.scale == 1) {
            EXPECT_EQ(fa.Pixels, a);
            EXPECT_EQ(fb.Pixels, b);
        }
    }
}

// A picture is one frame per cell; an empty cell keeps its turn as one transparent pixel.
TEST(GifExport, PictureCellsAreFramesAndEmptyCellsKeepTheirTurn) {
    TTempDir dir;
    const std::string picture = dir.Write(
        "p.p56", PictureOf({RawCell(3, 1, {1, 2, 3}), RawCell(0, 0, {}), RawCell(1, 2, {4, 5})}));
    const TRun run = Export("-o " + dir.Join("p.gif") + " " + picture);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const TGif gif = ReadGif(dir.Join("p.gif"));
    ASSERT_EQ(gif.Frames.size(), 3u);
    EXPECT_EQ(gif.Frames[0].Pixels, std::vector<std::uint8_t>({1, 2, 3}));
    EXPECT_EQ(gif.Frames[1].Width * gif.Frames[1].Height, 1);
    EXPECT_EQ(gif.Frames[1].Transparent, gif.Frames[1].Pixels[0]);
    EXPECT_EQ(gif.Frames[2].Pixels, std::vector<std::uint8_t>({4, 5}));
}

// Nothing to animate, and a canvas that a GIF cannot state, are errors naming the resource.
TEST(GifExport, Errors) {
    TTempDir dir;
    const std::string emptyLoop = dir.Write("e.v56", ViewOf({{0, 0, {}}}));
    // Shifts of -32768 and +32767 put the cells 65535 apart before their own widths.
    const std::string wide = dir.Write(
        "w.v56",
        ViewOf({{0, 0, {RawCell(2, 1, {1, 1}, 0, -32768), RawCell(2, 1, {1, 1}, 0, 32767)}}}));
    const struct {
        std::string resource, text;
    } cases[] = {{emptyLoop, "The loop has no cells"},
                 {wide, "Too large for a GIF (65537 \u00d7 1)"}};
    for (const auto& c : cases) {
        const TRun run = Export("-o " + dir.Join("x.gif") + " " + c.resource);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Out, "pixmoor-export: " + c.resource + ": " + c.text + "\n");
    }
}

// Animations and sheets hold all their cells at once: the pixels of all of them together are
// held to the pixel limit, from the records, before any is decoded. A folder run without GIFs
// holds one cell at a time.
TEST(GifExport, CellsHeldTogetherObeyThePixelLimit) {
    TTempDir dir;
    const std::vector<std::uint8_t> pixels(100, 1);
    const std::string view = dir.Write(
        "v.v56",
        ViewOf(
            {{0, 0, {RawCell(10, 10, pixels), RawCell(10, 10, pixels), RawCell(10, 10, pixels)}}}));
    const std::string limit = "--max-pixels 250 ";
    const std::string tooMany = ": Cells too large to hold together (300 pixels)\n";
    const struct {
        std::string args, out;
        int status;
    } cases[] = {
        {limit + "-o " + dir.Join("a.gif") + " " + view, "pixmoor-export: " + view + tooMany, 1},
        {limit + "--sheet " + dir.Join("s.png") + " " + view, "pixmoor-export: " + view + tooMany,
         1},
        {limit + "--gif --all " + dir.Join("all") + " " + view, "pixmoor-export: " + view + tooMany,
         1},
        {limit + "--all " + dir.Join("png") + " " + view, "", 0},
        {limit + "-o " + dir.Join("c.png") + " --cell 2 " + view, "", 0},
        {"--max-pixels 300 -o " + dir.Join("b.gif") + " " + view, "", 0},
    };
    for (const auto& c : cases) {
        const TRun run = Export(c.args);
        EXPECT_EQ(run.Status, c.status) << c.args << "\n" << run.Out;
        EXPECT_EQ(run.Out.substr(0, c.out.size()), c.out) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Join("a.gif")));

    // Scaled, they count at the size they are written: 3 frames of 40 x 40, a sheet of 3 cells
    // of 40 x 40; refused before anything is written, naming the limit and its flag. A folder
    // run writes each cell's PNG (1600 pixels) but not the loop's GIF.
    const std::string refused = " too large to write (";
    const struct {
        std::string args, what, limit;
    } scaledCases[] = {
        {"-o " + dir.Join("d.gif"), "Animation" + refused + "4800 pixels", "1000"},
        {"--sheet " + dir.Join("t.png"), "Sheet" + refused, "1000"},
        {"--gif --all " + dir.Join("gifs"), "Animation" + refused + "4800 pixels", "2000"},
    };
    for (const auto& c : scaledCases) {
        const TRun run = Export("--scale 4 --max-pixels " + c.limit + " " + c.args + " " + view);
        EXPECT_EQ(run.Status, 1) << c.args << "\n" << run.Out;
        EXPECT_NE(run.Out.find(c.what), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("more than the limit of " + c.limit + " pixels (--max-pixels)"),
                  std::string::npos)
            << run.Out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Join("d.gif")));
    EXPECT_FALSE(std::filesystem::exists(dir.Join("t.png")));
}
