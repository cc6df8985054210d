#include "exporting/Thumbnail.h"

#include "ExportSupport.h"
#include "resources/Resample.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace export_testing;
using res::TThumbnailSize;
using testing_support::TTempDir;

namespace {

struct TSizeCase {
    int Width, Height, Size;
    TThumbnailSize Expected;
};

// Fits in size x size: the largest whole enlargement, or a reduction keeping the proportions.
TEST(Thumbnail, SizeOfEachShape) {
    const TSizeCase cases[] = {
        {24, 48, 128, {48, 96}},     // the longer side decides the factor
        {1, 1, 256, {256, 256}},     // a single pixel fills the square
        {3, 1, 10, {9, 3}},          // no fractional enlargement: 10 / 3 gives 3
        {128, 128, 128, {128, 128}}, // exactly fitting: as it is
        {128, 1, 128, {128, 1}},     {129, 1, 128, {128, 1}}, // one pixel too wide: reduced
        {300, 100, 128, {128, 43}},                           // 42.67 rounds to 43
        {100, 300, 128, {43, 128}}, // upright: the height becomes the size
        {1000, 1, 128, {128, 1}},   // never thinner than 1 pixel
        {65535, 65535, 1, {1, 1}},
    };
    for (const TSizeCase& c : cases)
        EXPECT_EQ(res::ThumbnailSize(c.Width, c.Height, c.Size), c.Expected)
            << c.Width << "x" << c.Height << " in " << c.Size;
}

struct TResampleCase {
    const char* What;
    int SourceWidth, SourceHeight;
    std::vector<std::uint8_t> Source;
    int Width, Height;
    std::vector<std::uint8_t> Expected;
};

// An image of these pixels, as the decoder gives them to the writers.
res::TCellImage ImageOf(int width, int height, const std::vector<std::uint8_t>& pixels) {
    res::TCellImage image(width, height, pixels.size());
    std::copy(pixels.begin(), pixels.end(), image.Pixels.get());
    return image;
}

// Each pixel takes the source pixel under its centre.
TEST(Thumbnail, NearestNeighbourResampling) {
    const std::vector<std::uint8_t> counting = {0, 1, 2, 3, 4, 5, 6, 7};
    const TResampleCase cases[] = {
        {"halved", 4, 2, counting, 2, 1, {5, 7}},
        {"doubled", 2, 1, {8, 9}, 4, 2, {8, 8, 9, 9, 8, 8, 9, 9}},
        {"odd reduction", 5, 1, {0, 1, 2, 3, 4}, 2, 1, {1, 3}},
        {"tripled", 1, 2, {1, 2}, 3, 6, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"unchanged", 4, 2, counting, 4, 2, counting},
    };
    for (const TResampleCase& c : cases) {
        const res::TCellImage out =
            res::Resampled(ImageOf(c.SourceWidth, c.SourceHeight, c.Source), c.Width, c.Height);
        EXPECT_EQ(out.Width, c.Width) << c.What;
        EXPECT_EQ(out.Height, c.Height) << c.What;
        const auto pixels = out.PixelSpan();
        EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.end()), c.Expected) << c.What;
    }
}

// The first cell of the first loop, enlarged, with all 256 colours and its transparent colour
// keyed; the output's name need not end in .png, as file managers choose names of their own.
TEST(Thumbnail, FirstCellOfAViewAsKeyedPng) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(2, 1, {7, 9}, 9), RawCell(1, 1, {3})}},
                                   {0, 0, {RawCell(50, 50, std::vector<std::uint8_t>(2500, 4))}}}));
    const std::string out = dir.Join("thumb");
    ASSERT_EQ(Export("--thumbnail 9 -o " + out + " " + view).Status, 0);
    const TPng png = ReadPng(out);
    EXPECT_EQ(png.Width, 8u);
    EXPECT_EQ(png.Height, 4u);
    EXPECT_EQ(png.ColourType, 3);
    EXPECT_EQ(png.Plte, AsRgb(DistinctColours()));
    std::vector<std::uint8_t> row{7, 7, 7, 7, 9, 9, 9, 9}, pixels;
    for (int y = 0; y < 4; ++y)
        pixels.insert(pixels.end(), row.begin(), row.end());
    EXPECT_EQ(png.Pixels, pixels);
    ASSERT_TRUE(png.Trns.has_value());
    ASSERT_EQ(png.Trns->size(), 10u);
    for (std::size_t i = 0; i < png.Trns->size(); ++i)
        EXPECT_EQ((*png.Trns)[i], i == 9 ? 0 : 255) << "alpha of index " << i;
}

// A picture's first cell, larger than the thumbnail: reduced.
TEST(Thumbnail, LargeFirstCellOfAPictureReduced) {
    TTempDir dir;
    std::vector<std::uint8_t> stripes(64 * 32);
    for (std::size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = static_cast<std::uint8_t>(i % 64 / 16); // four vertical stripes 0..3
    const std::string picture =
        dir.Write("p.p56", PictureOf({RawCell(64, 32, stripes, 3), RawCell(1, 1, {5})}));
    const std::string out = dir.Join("thumb.png");
    ASSERT_EQ(Export("--thumbnail 8 -o " + out + " " + picture).Status, 0);
    const TPng png = ReadPng(out);
    EXPECT_EQ(png.Width, 8u);
    EXPECT_EQ(png.Height, 4u);
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 4; ++y)
        pixels.insert(pixels.end(), {0, 0, 1, 1, 2, 2, 3, 3});
    EXPECT_EQ(png.Pixels, pixels);
}

// No thumbnail, exit 1 and nothing written: the file manager then shows its own icon.
TEST(Thumbnail, NothingWrittenWhenThereIsNoCellToShow) {
    TTempDir dir;
    const struct {
        const char* Name;
        enc::TBytes Bytes;
        const char* Error;
    } cases[] = {
        {"empty-cell.v56", ViewOf({{0, 0, {RawCell(0, 5, {})}}}), "The cell has no pixels"},
        {"empty-picture-cell.p56", PictureOf({RawCell(4, 0, {})}), "The cell has no pixels"},
        {"no-loops.v56", ViewOf({}), "The view has no loops"},
        {"first-loop-empty.v56", ViewOf({{0, 0, {}}, {0, 0, {RawCell(1, 1, {1})}}}),
         "The loop has no cells"},
        {"no-cells.p56", PictureOf({}), "The picture has no cells"},
        {"cut-short.v56", {1, 2, 3}, ""},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write(c.Name, c.Bytes);
        const std::string out = dir.Join(std::string(c.Name) + ".png");
        const TRun run = Export("--thumbnail 64 --force -o " + out + " " + file);
        EXPECT_EQ(run.Status, 1) << c.Name << "\n" << run.Out;
        EXPECT_NE(run.Out.find("pixmoor-export: " + file + ": " + c.Error), std::string::npos)
            << run.Out;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.Name;
    }
    const TRun missing =
        Export("--thumbnail 64 -o " + dir.Join("m.png") + " " + dir.Join("no.v56"));
    EXPECT_EQ(missing.Status, 1) << missing.Out;
    EXPECT_FALSE(std::filesystem::exists(dir.Join("m.png")));
}

// A thumbnailer meets standalone files too: one that cannot be read plainly is read with the
// prefix; one that reads plainly is never read another way. Its limits are tighter than the
// exporter's unless given: files of 8 MiB, first cells of 4 Mi pixels.
TEST(Thumbnail, StandaloneFilesAndTighterLimits) {
    TTempDir dir;
    const enc::TBytes plain = ViewOf({{0, 0, {RawCell(2, 1, {3, 4})}}});
    const std::string prefixed = dir.Write("s.v56", enc::StandaloneView(plain, 5));
    const std::string reference = dir.Write("p.v56", plain);
    ASSERT_EQ(Export("--thumbnail 8 -o " + dir.Join("s.png") + " " + prefixed).Status, 0);
    ASSERT_EQ(Export("--thumbnail 8 -o " + dir.Join("p.png") + " " + reference).Status, 0);
    EXPECT_EQ(ReadPng(dir.Join("s.png")).Pixels, ReadPng(dir.Join("p.png")).Pixels);
    // Read plainly, a picture's prefixed reading would differ: it is never tried.
    const std::string picture = dir.Write("q.p56", PictureOf({RawCell(1, 2, {7, 8})}));
    ASSERT_EQ(Export("--thumbnail 2 -o " + dir.Join("q.png") + " " + picture).Status, 0);
    EXPECT_EQ(ReadPng(dir.Join("q.png")).Pixels, (std::vector<std::uint8_t>{7, 8}));

    const std::string large = dir.Write("l.v56", ViewOf({{0, 0, {RawCell(2049, 2048, {})}}}));
    const std::string big = dir.Write("b.v56", plain);
    std::filesystem::resize_file(big, (8u << 20) + 1);
    const struct {
        std::string file, flags, error;
    } cases[] = {
        {large, "", "Cell too large to show (2049 \u00d7 2048)"},
        {big, "", "File too large: 8388609 bytes, more than the limit of 8388608"},
        {large, "--max-pixels 4196352 ", ""},
        {big, "--max-file-size 8388609 ", ""},
    };
    for (const auto& c : cases) {
        const TRun run =
            Export("--thumbnail 64 --force " + c.flags + "-o " + dir.Join("x.png") + " " + c.file);
        EXPECT_EQ(run.Status, c.error.empty() ? 0 : 1) << c.flags << run.Out;
        EXPECT_NE(run.Out.find(c.error), std::string::npos) << run.Out;
    }
}

// A file of two readings: plainly the view of plain (without a palette block), with the standalone
// prefix skipped the bytes of prefixed, which follow it; byte 3, which a plain reading never
// reads, says where they start. The first cell's raw pixels, where given, come last.
enc::TBytes TwoReadings(std::vector<enc::TLoopSpec> plain, const enc::TBytes& prefixed,
                        const enc::TBytes& firstPixels = {}) {
    enc::TViewSpec spec;
    spec.Loops = std::move(plain);
    enc::TBytes bytes = enc::EncodeView(spec);
    const std::size_t start = bytes.size();
    EXPECT_TRUE(start >= 26 && start <= 26 + 127) << start;
    bytes[3] = static_cast<std::uint8_t>(start - 26);
    bytes.insert(bytes.end(), prefixed.begin(), prefixed.end());
    if (firstPixels.empty()) return bytes;
    const auto at = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < 4; ++i) // offset A of the first cell record, at 18 + 16 + 24
        bytes[58 + i] = static_cast<std::uint8_t>(at >> 8 * i);
    bytes.insert(bytes.end(), firstPixels.begin(), firstPixels.end());
    return bytes;
}

// A file that reads plainly is never thumbnailed from its prefixed reading, whatever becomes of
// its plain thumbnail: a first cell of no pixels or over the limit fails, and so does an output
// that cannot be written. Only a plain reading without a cell to show gives way to a whole
// prefixed one.
TEST(Thumbnail, AnotherReadingOnlyWhereThePlainOneHasNoCell) {
    TTempDir dir;
    const enc::TBytes other = ViewOf({{0, 0, {RawCell(2, 1, {3, 4})}}});
    const struct {
        const char* Name;
        std::vector<enc::TLoopSpec> Plain;
        std::string Flags;
        const char* Error; // "" where the prefixed reading is written
    } cases[] = {
        {"empty-cell.v56", {{0, 0, {RawCell(0, 0, {})}}}, "", "The cell has no pixels"},
        {"large-cell.v56",
         {{0, 0, {RawCell(2049, 2048, {})}}},
         "",
         "Cell too large to show (2049 \u00d7 2048)"},
        {"no-loops.v56", {}, "", ""},
        {"no-cells.v56", {{0, 0, {}}}, "", ""},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write(c.Name, TwoReadings(c.Plain, other));
        const std::string out = dir.Join(std::string(c.Name) + ".png");
        const TRun run = Export("--thumbnail 8 " + c.Flags + "-o " + out + " " + file);
        if (*c.Error) {
            EXPECT_EQ(run.Status, 1) << c.Name << "\n" << run.Out;
            EXPECT_NE(run.Out.find(file + ": " + c.Error), std::string::npos) << run.Out;
            EXPECT_FALSE(std::filesystem::exists(out)) << c.Name;
            continue;
        }
        ASSERT_EQ(run.Status, 0) << c.Name << "\n" << run.Out;
        std::vector<std::uint8_t> pixels; // 2 x 1 enlarged 4 times
        for (int y = 0; y < 4; ++y)
            pixels.insert(pixels.end(), {3, 3, 3, 3, 4, 4, 4, 4});
        EXPECT_EQ(ReadPng(out).Pixels, pixels) << c.Name;
    }
    // A plain thumbnail that cannot be written (here: larger than the 1536 bytes this run may
    // write to a file)
    // is not replaced by the smaller one of the other reading.
    std::vector<std::uint8_t> noise(64 * 64);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const std::string large =
        dir.Write("unwritable.v56", TwoReadings({{0, 0, {RawCell(64, 64, {})}}}, other, noise));
    const std::string out = dir.Join("unwritable.png");
    const TRun run =
        Shell("ulimit -f 3 && trap '' XFSZ && " PIXMOOR_EXPORT_BIN " --thumbnail 64 -o " + out +
              " " + large);
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_NE(run.Out.find("pixmoor-export: " + out + ": "), std::string::npos) << run.Out;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The size is checked, an output is needed, and choosing a cell makes no sense with it.
TEST(Thumbnail, BadUsageExitsWith2) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const std::string out = dir.Join("t.png");
    for (const std::string& args :
         {"--thumbnail 0 -o " + out + " " + view, "--thumbnail 4097 -o " + out + " " + view,
          "--thumbnail 64 " + view, "--thumbnail 64 --loop 1 -o " + out + " " + view,
          "--thumbnail 64 --scale 2 -o " + out + " " + view, "--thumbnail 64 --info " + view}) {
        const TRun run = Export(args);
        EXPECT_EQ(run.Status, 2) << args << "\n" << run.Out;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
