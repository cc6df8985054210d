#include "ExportSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

// A 5 x 3 cell whose indexes cover both ends of the palette and its transparent colour 7.
const std::vector<std::uint8_t> kPixels = {0, 255, 7, 7, 128, 1, 2, 3, 4, 5, 254, 7, 9, 200, 0};

} // namespace

// The pixel values are the cell's indexes and the PLTE holds the 256 colours in force, in order,
// whatever they are: an all-grey palette stays a palette, not a greyscale image.
TEST(PngExport, IndexesAndAllColoursInOrder) {
    std::vector<enc::TColour> sparse(256);
    sparse[7] = {255, 255, 255, 0};
    const struct {
        const char* name;
        std::vector<enc::TColour> colours;
    } cases[] = {{"distinct", DistinctColours()}, {"grey", GreyColours()}, {"sparse", sparse}};
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string view =
            dir.Write("v.v56", ViewOf({{0, 0, {RawCell(5, 3, kPixels, 7)}}}, c.colours));
        const TRun run = Export("-o " + dir.Join("c.png") + " " + view);
        ASSERT_EQ(run.Status, 0) << c.name << ": " << run.Out;
        const TPng png = ReadPng(dir.Join("c.png"));
        EXPECT_EQ(png.ColourType, 3) << c.name;
        EXPECT_EQ(png.BitDepth, 8) << c.name;
        EXPECT_EQ(png.Width, 5u);
        EXPECT_EQ(png.Height, 3u);
        EXPECT_EQ(png.Pixels, kPixels) << c.name;
        EXPECT_EQ(png.Plte, AsRgb(c.colours)) << c.name;
        EXPECT_FALSE(png.Trns) << c.name;
    }
}

// --transparent keys exactly the cell's transparent colour: index 7 of the view cell, index 200
// of the picture cell (read from its own record); nothing else loses its opacity.
TEST(PngExport, TransparentAddsTrnsForTheCellsColourOnly) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(5, 3, kPixels, 7)}}}));
    const std::string picture = dir.Write("p.p56", PictureOf({RawCell(5, 3, kPixels, 200)}));
    for (const auto& [resource, key] : {std::pair{view, 7}, std::pair{picture, 200}}) {
        const std::string out = dir.Join("t" + std::to_string(key) + ".png");
        const TRun run = Export("--transparent -o " + out + " " + resource);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const TPng png = ReadPng(out);
        ASSERT_TRUE(png.Trns) << resource;
        std::vector<std::uint8_t> alpha(static_cast<std::size_t>(key) + 1, 255);
        alpha[static_cast<std::size_t>(key)] = 0;
        EXPECT_EQ(*png.Trns, alpha) << resource;
        EXPECT_EQ(png.Pixels, kPixels);
    }
}

// Every pixel becomes an N x N block of the same index; the chosen cell is clamped as the
// viewer clamps it (loop 9 and cell 9 are the last ones).
TEST(PngExport, ScaleRepeatsEachIndex) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {9})}},
                                   {0, 0, {RawCell(1, 1, {9}), RawCell(2, 2, {1, 2, 3, 4})}}}));
    for (int scale : {1, 3, 16}) {
        const std::string out = dir.Join("s" + std::to_string(scale) + ".png");
        const TRun run = Export("--loop 9 --cell 9 --scale " + std::to_string(scale) + " -o " +
                                out + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const TPng png = ReadPng(out);
        ASSERT_EQ(png.Width, 2u * static_cast<unsigned>(scale));
        ASSERT_EQ(png.Height, 2u * static_cast<unsigned>(scale));
        for (int y = 0; y < 2 * scale; ++y)
            for (int x = 0; x < 2 * scale; ++x)
                ASSERT_EQ(png.Pixels[std::size_t(y * 2 * scale + x)],
                          1 + (y / scale) * 2 + x / scale)
                    << "scale " << scale << " at " << x << "," << y;
    }
}

// A scaled image is held to the pixel limit like a cell, before anything is allocated.
TEST(PngExport, ScaledImageObeysThePixelLimit) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(10, 10, std::vector<std::uint8_t>(100, 1))}}}));
    const TRun run = Export("--max-pixels 1000 --scale 4 -o " + dir.Join("big.png") + " " + view);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Out.find("too large to write (40 \u00d7 40)"), std::string::npos) << run.Out;
    EXPECT_FALSE(std::filesystem::exists(dir.Join("big.png")));
}

// Every cell PNG states the cell's origin in a grAb chunk, after PLTE and tRNS and before the
// image data: x = (w / 2 - x shift) * scale, y = (h - y shift) * scale, in the image's pixels,
// negative where the origin lies left of or above the image. Sheets and thumbnails carry none.
TEST(PngExport, CellPngsStateTheirOriginInAGrabChunk) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(5, 3, kPixels, 7, -2, 4)}}}));
    const std::string picture = dir.Write(
        "p.p56",
        PictureOf({RawCell(2, 1, {1, 2}), RawCell(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 3, -5)}));
    const std::vector<std::string> keyed = {"IHDR", "PLTE", "tRNS", "grAb", "IDAT", "IEND"};
    const struct {
        std::string Args, Png;
        std::optional<std::array<std::int32_t, 2>> Grab;
    } cases[] = {
        {"-o " + dir.Join("v1.png") + " " + view, "v1.png", {{4, -1}}},
        {"--scale 3 --transparent -o " + dir.Join("v3.png") + " " + view, "v3.png", {{12, -3}}},
        {"--cell 1 --scale 2 -o " + dir.Join("p2.png") + " " + picture, "p2.png", {{-2, 14}}},
        {"--all " + dir.Join("all") + " " + view, "all/v/loop-0-cell-0.png", {{4, -1}}},
        {"--sheet " + dir.Join("s.png") + " " + view, "s.png", std::nullopt},
        {"--thumbnail 16 -o " + dir.Join("t.png") + " " + view, "t.png", std::nullopt},
    };
    for (const auto& c : cases) {
        const TRun run = Export(c.Args);
        ASSERT_EQ(run.Status, 0) << c.Args << "\n" << run.Out;
        const TPng png = ReadPng(dir.Join(c.Png));
        EXPECT_EQ(png.Grab, c.Grab) << c.Png;
        if (c.Png == "v3.png") {
            EXPECT_EQ(png.Chunks, keyed);
        }
    }
}
