#include "ExportSupport.h"
#include "exporting/Export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

struct TRect {
    int x, y, w, h;
};

const std::vector<std::uint8_t> kA = {1, 2, 3, 4, 5, 6}; // 3 x 2
const std::vector<std::uint8_t> kB = {7, 8, 9};          // 1 x 3
const std::vector<std::uint8_t> kC = {10, 11};           // 2 x 1

// Loop 0 holds A and B, loop 1 nothing, loop 2 holds C; A's transparent colour 5 fills the gaps.
std::string SheetView(const TTempDir& dir) {
    return dir.Write("hero.v56",
                     ViewOf({{0, 0, {RawCell(3, 2, kA, 5, -1, 2), RawCell(1, 3, kB, 8)}},
                             {0, 0, {}},
                             {0, 0, {RawCell(2, 1, kC, 0, 0, -4)}}}));
}

} // namespace

// The size an export writes, told from the records before any cell is decoded (the window asks it
// before its dialog opens), is the size the writer writes.
TEST(SheetExport, WrittenSizeIsTheSizeWritten) {
    TTempDir dir;
    exporting::TExportOptions options;
    options.Resource = SheetView(dir);
    res::TResourceState state;
    exporting::LoadForExport(options, state);
    for (const int scale : {1, 2, 5}) {
        options.Scale = scale;
        const std::string sheet = dir.Join("sheet" + std::to_string(scale) + ".png");
        const std::string cell = dir.Join("cell" + std::to_string(scale) + ".png");
        const std::string flags = " --scale " + std::to_string(scale) + " ";
        ASSERT_EQ(Export(options.Resource + flags + "--sheet " + sheet).Status, 0);
        ASSERT_EQ(Export(options.Resource + flags + "-o " + cell).Status, 0);
        const exporting::TWrittenSize sheetSize =
            exporting::WrittenSize(exporting::kUseSheet, options, state);
        EXPECT_EQ(sheetSize.Width, ReadPng(sheet).Width) << scale;
        EXPECT_EQ(sheetSize.Height, ReadPng(sheet).Height) << scale;
        const exporting::TWrittenSize cellSize =
            exporting::WrittenSize(exporting::kUseCell, options, state);
        EXPECT_EQ(cellSize.Width, ReadPng(cell).Width) << scale;
        EXPECT_EQ(cellSize.Height, ReadPng(cell).Height) << scale;
        // An animation's frames in all: A and B of loop 0.
        const exporting::TWrittenSize frames =
            exporting::WrittenSize(exporting::kUseAnimation, options, state);
        EXPECT_TRUE(frames.InAll);
        EXPECT_EQ(frames.Pixels, std::uint64_t(6 + 3) * std::uint64_t(scale * scale));
    }
}

// Each export tells, after each cell it decodes, how many of all it has decoded: a sheet every
// cell of every loop, an animation those of its loop, an image its one cell.
TEST(SheetExport, CellsDecodedAreCounted) {
    TTempDir dir;
    exporting::TExportOptions options;
    options.Resource = SheetView(dir);
    using TReports = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        std::string output;
        bool sheet;
        TReports reports;
    } cases[] = {
        {"sheet.png", true, {{1, 3}, {2, 3}, {3, 3}}},
        {"loop.gif", false, {{1, 2}, {2, 2}}},
        {"cell.png", false, {{1, 1}}},
    };
    for (const auto& c : cases) {
        res::TResourceState state;
        exporting::TExportOptions counted = options;
        (c.sheet ? counted.Sheet : counted.Output) = dir.Join(c.output);
        TReports reports;
        counted.OnCellDecoded = [&](std::size_t done, std::size_t all) {
            reports.emplace_back(done, all);
        };
        exporting::LoadForExport(counted, state);
        if (c.sheet)
            exporting::WriteSheet(counted, state);
        else
            exporting::WriteChosenImage(counted, state);
        EXPECT_EQ(reports, c.reports) << c.output;
    }
}

// The JSON describes the sheet's pixels: each rectangle holds exactly its cell (scaled), with
// its loop, index, signed shifts (in sheet pixels) and transparent colour; every other pixel is
// the gap colour. One row per loop, 1-pixel gaps, an empty loop takes no row. The same cells are
// the frames that sprite tools read (name, rectangle, duration from --delay, else 100 ms, and
// size), and "meta" names the image, its size and the scale as a string.
TEST(SheetExport, JsonDescribesThePixels) {
    const struct {
        int scale;
        int width, height;
        std::vector<TRect> rects;
        std::string delay;
        int duration;
    } cases[] = {{1, 5, 5, {{0, 0, 3, 2}, {4, 0, 1, 3}, {0, 4, 2, 1}}, "", 100},
                 {2, 9, 9, {{0, 0, 6, 4}, {7, 0, 2, 6}, {0, 7, 4, 2}}, " --delay 80", 80}};
    const std::vector<std::uint8_t>* pixels[] = {&kA, &kB, &kC};
    const int widths[] = {3, 1, 2};
    const int loops[] = {0, 0, 2}, indexes[] = {0, 1, 0}, transparent[] = {5, 8, 0};
    const int xShifts[] = {-1, 0, 0}, yShifts[] = {2, 0, -4};
    for (const auto& c : cases) {
        TTempDir dir;
        const std::string sheet = dir.Join("sheet.png");
        const TRun run = Export(SheetView(dir) + " --scale " + std::to_string(c.scale) + c.delay +
                                " --sheet " + sheet);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const TPng png = ReadPng(sheet);
        const auto json = nlohmann::json::parse(testing_support::ReadAll(dir.Join("sheet.json")));
        EXPECT_EQ(json["image"], "sheet.png");
        EXPECT_EQ(json["kind"], "view");
        ASSERT_EQ(png.Width, json["width"].get<std::uint32_t>());
        ASSERT_EQ(png.Height, json["height"].get<std::uint32_t>());
        ASSERT_EQ(png.Width, std::uint32_t(c.width));
        ASSERT_EQ(png.Height, std::uint32_t(c.height));
        EXPECT_EQ(png.Plte, AsRgb(DistinctColours()));
        ASSERT_EQ(json["cells"].size(), 3u);
        ASSERT_EQ(json["frames"].size(), 3u);
        EXPECT_EQ(json["meta"],
                  nlohmann::json::parse(R"({"image": "sheet.png", "size": {"w": )" +
                                        std::to_string(c.width) + R"(, "h": )" +
                                        std::to_string(c.height) + R"(}, "scale": ")" +
                                        std::to_string(c.scale) + R"("})"));

        std::vector<int> expected(png.Pixels.size(), 5);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& cell = json["cells"][i];
            const TRect r = c.rects[i];
            EXPECT_EQ(cell["loop"], loops[i]);
            EXPECT_EQ(cell["cell"], indexes[i]);
            EXPECT_EQ(std::vector<int>({cell["x"], cell["y"], cell["width"], cell["height"]}),
                      std::vector<int>({r.x, r.y, r.w, r.h}))
                << "cell " << i << " at scale " << c.scale;
            EXPECT_EQ(cell["xShift"], xShifts[i] * c.scale);
            EXPECT_EQ(cell["yShift"], yShifts[i] * c.scale);
            EXPECT_EQ(cell["transparent"], transparent[i]);
            const auto& frame = json["frames"][i];
            EXPECT_EQ(frame["filename"],
                      "loop-" + std::to_string(loops[i]) + "-cell-" + std::to_string(indexes[i]));
            EXPECT_EQ(std::vector<int>({frame["frame"]["x"], frame["frame"]["y"],
                                        frame["frame"]["w"], frame["frame"]["h"]}),
                      std::vector<int>({r.x, r.y, r.w, r.h}));
            EXPECT_EQ(frame["duration"], c.duration);
            EXPECT_EQ(std::vector<int>({frame["sourceSize"]["w"], frame["sourceSize"]["h"]}),
                      std::vector<int>({r.w, r.h}));
            for (int y = 0; y < r.h; ++y)
                for (int x = 0; x < r.w; ++x)
                    expected[std::size_t((r.y + y) * c.width + r.x + x)] =
                        (*pixels[i])[std::size_t(y / c.scale * widths[i] + x / c.scale)];
        }
        EXPECT_EQ(png.Pixels, std::vector<std::uint8_t>(expected.begin(), expected.end()))
            << "scale " << c.scale;
        EXPECT_FALSE(png.Trns);
    }
}

// With --transparent the gap colour, the first cell's transparent colour, is keyed; a picture's
// cells make one row.
TEST(SheetExport, PictureRowAndTransparentGaps) {
    TTempDir dir;
    const std::string picture =
        dir.Write("p.p56", PictureOf({RawCell(1, 1, {3}, 2), RawCell(2, 2, {4, 4, 4, 4}, 9)}));
    const TRun run = Export("--transparent --sheet " + dir.Join("s.png") + " " + picture);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const TPng png = ReadPng(dir.Join("s.png"));
    EXPECT_EQ(png.Pixels, std::vector<std::uint8_t>({3, 2, 4, 4, 2, 2, 4, 4}));
    ASSERT_TRUE(png.Trns);
    EXPECT_EQ(*png.Trns, std::vector<std::uint8_t>({255, 255, 0}));
    const auto json = nlohmann::json::parse(testing_support::ReadAll(dir.Join("s.json")));
    EXPECT_EQ(json["kind"], "picture");
    EXPECT_EQ(json["cells"][1]["x"], 2);
    EXPECT_EQ(json["cells"][1]["loop"], 0);
    EXPECT_EQ(json["frames"][1]["filename"], "cell-1");
}
