#include "ExportSupport.h"
#include "TestFiles.h"
#include "exporting/MemoryBudget.h"
#include "resources/ResourceState.h"

#include <array>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <sys/wait.h>
#include <thread>

using testing_support::CountingCell;
using testing_support::ReadAll;
using testing_support::TTempDir;

namespace {

using export_testing::Export;
using testing_support::TRun;

enc::TViewSpec TwoLoopView() {
    enc::TViewSpec v;
    v.MaxWidth = 5;
    v.MaxHeight = 3;
    enc::TCellSpec a = CountingCell(5, 3, 0x0A, true);
    a.XShift = 0xFFFF;
    a.YShift = 2;
    a.Transparent = 7;
    v.Loops = {{0, 1, {a, CountingCell(2, 2)}}, {1, 0, {CountingCell(3, 1, 0x8A)}}};
    v.Palette = enc::PaletteBlock(0, {{255, 0, 0}, {0, 255, 0}});
    return v;
}

// bytes with the 32-bit little-endian value at at.
enc::TBytes WithU32(enc::TBytes bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> 8 * i);
    return bytes;
}

} // namespace

TEST(Exporter, InfoOfAView) {
    TTempDir dir;
    const std::string view = dir.Write("hero.V56", enc::EncodeView(TwoLoopView()));
    const TRun run = Export("--info " + view);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["kind"], "view");
    EXPECT_EQ(json["loops"], 2);
    EXPECT_EQ(json["maxWidth"], 5);
    EXPECT_EQ(json["maxHeight"], 3);
    EXPECT_EQ(json["loopList"][0]["cells"], 2);
    EXPECT_EQ(json["loopList"][0]["mirrored"], 1);
    EXPECT_EQ(json["loopList"][1]["baseLoop"], 1);
    const auto& cell = json["loopList"][0]["cellList"][0];
    EXPECT_EQ(cell["width"], 5);
    EXPECT_EQ(cell["xShift"], -1); // signed, as the sheet gives it
    EXPECT_EQ(cell["yShift"], 2);
    EXPECT_EQ(cell["transparent"], 7);
    EXPECT_EQ(cell["compression"], 10);
    EXPECT_EQ(json["loopList"][1]["cellList"][0]["compression"], 0x8A);
}

TEST(Exporter, InfoOfAPicture) {
    TTempDir dir;
    enc::TPictureSpec p;
    p.MaxWidth = 9;
    p.Cells = {CountingCell(2, 3)};
    p.Cells[0].XShift = 0x8000;
    p.Cells[0].YShift = 0x7FFF;
    const std::string pic = dir.Write("title.dat", enc::EncodePicture(p));
    const TRun run = Export("--picture --info " + pic);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const auto json = nlohmann::json::parse(run.Out);
    EXPECT_EQ(json["kind"], "picture");
    EXPECT_EQ(json["cells"], 1);
    EXPECT_EQ(json["maxWidth"], 9);
    EXPECT_EQ(json["cellList"][0]["height"], 3);
    EXPECT_EQ(json["cellList"][0]["xShift"], -32768);
    EXPECT_EQ(json["cellList"][0]["yShift"], 32767);
}

// The BMP written is exactly what the viewer hands its image control, nothing after the rows.
// Data that ends before a cell is complete: every writer writes the image with the missing
// pixels at index 0 and warns, naming the file, loop and cell and how many pixels were missing;
// --strict makes that exit 1 (the image still written); --info gives the count per cell. A
// palette that ends early warns likewise.
TEST(Exporter, CutDataWarns) {
    using namespace export_testing;
    TTempDir dir;
    enc::TBytes bytes = ViewOf({{0, 0, {RawCell(1, 1, {5})}}, {0, 0, {RawCell(4, 4, {})}}});
    // Loop 1's cell record (at 122, after two loop records and loop 0's table) sends its 16
    // pixels to the last 10 bytes of the file.
    const auto at = static_cast<std::uint32_t>(bytes.size() - 10);
    for (int i = 0; i < 4; ++i)
        bytes[122 + 24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(at >> 8 * i);
    const std::string view = dir.Write("cut.v56", bytes);
    const std::string warning =
        "pixmoor-export: " + view +
        ": warning: loop 1, cell 0: the data ends early, 6 of 16 pixels missing (index 0)\n";
    const struct {
        std::string args, out;
    } cases[] = {
        {"--loop 1 -o " + dir.Join("a.png"), dir.Join("a.png")},
        {"--loop 1 -o " + dir.Join("a.bmp"), dir.Join("a.bmp")},
        {"--loop 1 -o " + dir.Join("a.gif"), dir.Join("a.gif")},
        {"--sheet " + dir.Join("s.png"), dir.Join("s.png")},
    };
    for (const auto& c : cases) {
        for (const bool strict : {false, true}) {
            std::filesystem::remove(c.out);
            const TRun run = Export(c.args + (strict ? " --force --strict " : " --force ") + view);
            EXPECT_EQ(run.Status, strict ? 1 : 0) << c.args;
            EXPECT_EQ(run.Out, warning) << c.args;
            EXPECT_TRUE(std::filesystem::exists(c.out)) << c.args;
        }
    }
    EXPECT_EQ(ReadPng(dir.Join("a.png")).Pixels.back(), 0);
    EXPECT_EQ(Export("--loop 0 -o " + dir.Join("whole.png") + " --strict " + view).Status, 0);

    const TRun info = Export("--info " + view);
    EXPECT_EQ(info.Status, 0);
    const auto json = nlohmann::json::parse(info.Out.substr(0, info.Out.find('\n')));
    EXPECT_EQ(json["loopList"][0]["cellList"][0]["missingPixels"], 0);
    EXPECT_EQ(json["loopList"][1]["cellList"][0]["missingPixels"], 6);
    EXPECT_EQ(Export("--info --strict " + view).Status, 1);

    // A palette file that declares 16 colours and holds 10 and a half.
    enc::TBytes pal = enc::EncodePalFile(0, DistinctColours(), false, 0, 16);
    pal.resize(37 + 4 * 10 + 2);
    const std::string cutPal = dir.Write("cut.pal", pal);
    const TRun run =
        Export("--palette " + cutPal + " --loop 0 -o " + dir.Join("p.png") + " " + view);
    EXPECT_EQ(run.Status, 0);
    const std::string paletteWarning = "pixmoor-export: " + cutPal +
                                       ": warning: the palette ends early, 6 of 16 colours "
                                       "missing (left as they were)\n";
    EXPECT_EQ(run.Out, paletteWarning);

    // --all says the same, once each, and --strict fails it likewise (the images still written).
    for (const bool strict : {false, true}) {
        const std::string out = dir.Join(strict ? "all-strict" : "all");
        const TRun all = Export("--all " + out + (strict ? " --strict" : "") + " --palette " +
                                cutPal + " " + view);
        EXPECT_EQ(all.Status, strict ? 1 : 0) << all.Out;
        EXPECT_EQ(all.Out.rfind(paletteWarning + warning, 0), 0u) << all.Out;
        EXPECT_NE(all.Out.find("Exported 1 of 1 files (2 images written)"), std::string::npos)
            << all.Out;
        EXPECT_TRUE(std::filesystem::exists(out + "/cut/loop-1-cell-0.png"));
    }
}

// --info lists a loop or cell record that cannot be read as {"error": TEXT} and says on stderr
// how many it listed so; --strict fails the file instead.
TEST(Exporter, InfoWarnsOfUnreadableRecords) {
    TTempDir dir;
    enc::TBytes bytes = export_testing::ViewOf({{0, 0, {export_testing::RawCell(1, 1, {5})}}});
    bytes[2] = 255; // loops far past those the data holds records of
    const std::string view = dir.Write("cut.v56", bytes);
    const TRun run = Export("--info " + view);
    EXPECT_EQ(run.Status, 0) << run.Out;
    const std::size_t end = run.Out.find('\n');
    const auto json = nlohmann::json::parse(run.Out.substr(0, end));
    ASSERT_EQ(json["loopList"].size(), 255u);
    int errors = 0;
    for (const auto& loop : json["loopList"]) {
        errors += loop.contains("error");
        for (const auto& cell : loop.value("cellList", nlohmann::json::array()))
            errors += cell.contains("error");
    }
    EXPECT_TRUE(json["loopList"][254].contains("error")) << json["loopList"][254];
    // The records read from past the loops that are there also send cells into missing data.
    const std::string warning = "pixmoor-export: " + view + ": warning: " + std::to_string(errors) +
                                " loop or cell records cannot be read (error)\n";
    EXPECT_EQ(run.Out.substr(end + 1, warning.size()), warning);
    EXPECT_EQ(Export("--info --strict " + view).Status, 1);
}

TEST(Exporter, BitmapMatchesTheViewersBytes) {
    TTempDir dir;
    const std::string view = dir.Write("hero.v56", enc::EncodeView(TwoLoopView()));
    const std::string pal =
        dir.Write("base.pal", enc::EncodePalFile(0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, true));
    for (const auto& [loop, cell] :
         std::vector<std::pair<int, int>>{{0, 0}, {0, 9}, {1, 0}, {5, 5}}) {
        // A name of its own per case: nothing is overwritten without --force.
        const std::string out =
            dir.Join("out-" + std::to_string(loop) + "-" + std::to_string(cell) + ".bmp");
        const TRun run =
            Export("-o " + out + " --palette " + pal + " --loop " + std::to_string(loop) +
                   " --cell " + std::to_string(cell) + " " + view);
        ASSERT_EQ(run.Status, 0) << run.Out;

        res::TResourceState s;
        s.LoadPalFile(pal);
        s.LoadViewFile(view, false);
        s.ApplyEmbeddedPalette();
        const auto record = *s.SelectViewCell(loop, cell);
        res::TCellImage image = s.NewCellImage(record.Width, record.Height);
        s.DecodeViewCell(record, image);
        const std::size_t length = s.AssembleBitmap(image, s.BuildColourTable());
        const auto bytes = s.BitmapStream.Bytes().first(length);
        EXPECT_EQ(ReadAll(out), enc::TBytes(bytes.begin(), bytes.end())) << loop << "," << cell;
        EXPECT_EQ(ReadAll(out)[54 + 4 * 2 + 2], 7); // colour 2 from the file: red 7
        EXPECT_EQ(ReadAll(out)[54 + 2], 255);       // colour 0 from the view: red 255
    }
}

TEST(Exporter, ErrorsAndUsage) {
    TTempDir dir;
    enc::TViewSpec empty;
    const std::string noLoops = dir.Write("empty.v56", enc::EncodeView(empty));
    const std::string noExt = dir.Write("thing", enc::EncodeView(TwoLoopView()));
    const std::string big = [&] {
        enc::TViewSpec v;
        enc::TCellSpec c;
        c.Width = c.Height = 65535;
        c.Compression = 0x0A;
        c.Streams = enc::TRunLengthStreams{};
        v.Loops = {{0, 0, {c}}};
        return dir.Write("big.v56", enc::EncodeView(v));
    }();
    struct Case {
        std::string args;
        int status;
        std::string output; // expected start of the output
    };
    const Case cases[] = {
        {"-o x.bmp " + dir.Join("none.v56"), 1,
         "pixmoor-export: " + dir.Join("none.v56") + ": File not found\n"},
        {"-o " + dir.Join("x.bmp") + " " + noLoops, 1,
         "pixmoor-export: " + noLoops + ": The view has no loops\n"},
        {"--info " + noExt, 1, "pixmoor-export: " + noExt + ": Cannot tell a view from a picture"},
        {"-o " + dir.Join("x.bmp") + " " + big, 1,
         "pixmoor-export: " + big + ": Cell too large to show (65535 \u00d7 65535)\n"},
        {"-o " + dir.Join("x.bmp") + " --max-pixels 100 " +
             dir.Write("w.v56", enc::EncodeView(TwoLoopView())),
         0, ""},
        {"--info", 2, ""},
        {noLoops, 2, ""},
        {"--view --picture --info " + noLoops, 2, ""},
        {"--loop -1 --info " + noLoops, 2, ""},
    };
    for (const Case& c : cases) {
        const TRun run = Export(c.args);
        EXPECT_EQ(run.Status, c.status) << c.args << "\n" << run.Out;
        EXPECT_EQ(run.Out.substr(0, c.output.size()), c.output) << c.args;
    }
}

// A file with the standalone prefix is read as it is unless --standalone says otherwise; an error
// of the plain reading says so where the file reads cleanly with the prefix skipped, and only
// there (a view without loops that is no standalone file has no such hint, nor has --standalone,
// nor have small files whose prefixed reading has whole records but a cell's pixels outside the
// data).
TEST(Exporter, StandaloneAndVersion) {
    TTempDir dir;
    const std::string view =
        dir.Write("s.v56", enc::StandaloneView(enc::EncodeView(TwoLoopView()), 0x10));
    // Read without skipping the prefix, the same bytes make a view without loops.
    EXPECT_EQ(nlohmann::json::parse(Export("--info " + view).Out)["loops"], 0);
    const TRun run = Export("--standalone --info " + view);
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(nlohmann::json::parse(run.Out)["loops"], 2);

    const std::string hint = "; this file seems to carry the standalone prefix: use --standalone";
    const std::string noLoops = dir.Write("empty.v56", enc::EncodeView(enc::TViewSpec{}));
    const std::string png = " -o " + dir.Join("x.png") + " ";
    // Offset A of the only cell record: a picture's at 14 + 24, a one-loop view's at 18 + 16 + 24.
    const std::uint32_t past = 0x10000;
    enc::TPictureSpec picture;
    picture.Cells = {CountingCell(2, 2)};
    const std::string farPicture = dir.Write(
        "far.p56", enc::StandalonePicture(WithU32(enc::EncodePicture(picture), 38, past)));
    enc::TViewSpec oneCell;
    oneCell.Loops = {{0, 0, {CountingCell(3, 2)}}};
    const std::string farView =
        dir.Write("far.v56", enc::StandaloneView(WithU32(enc::EncodeView(oneCell), 58, past), 0));
    const struct {
        std::string args, file, error;
    } cases[] = {
        {png + view, view, "The view has no loops" + hint},
        {"--sheet " + dir.Join("s.png") + " " + view, view, "The view has no loops" + hint},
        {png + noLoops, noLoops, "The view has no loops"},
        {"--standalone" + png + noLoops, noLoops, "View header lies outside the file data"},
        // Read plainly, the picture's header names a palette block past its end.
        {png + farPicture, farPicture,
         "warning: the palette block ends early, no colours read\npixmoor-export: " + farPicture +
             ": The picture has no cells"},
        {png + farView, farView, "The view has no loops"},
    };
    for (const auto& c : cases) {
        const TRun failed = Export(c.args);
        EXPECT_EQ(failed.Status, 1) << c.args;
        EXPECT_EQ(failed.Out, "pixmoor-export: " + c.file + ": " + c.error + "\n") << c.args;
    }
    EXPECT_EQ(Export("--standalone" + png + view).Status, 0);
    const TRun version = Export("--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_NE(version.Out.find('.'), std::string::npos);
}

// The threads of a folder run share one memory budget: a request that does not fit waits until
// enough is given back, and one larger than the whole budget waits until it is alone.
TEST(MemoryBudget, RequestsWaitForRoom) {
    exporting::TMemoryBudget budget(100);
    auto first = std::make_optional<exporting::TMemoryBudget::TLease>(budget, 60);
    std::promise<void> secondHeld, releaseSecond;
    std::thread second([&] {
        const exporting::TMemoryBudget::TLease lease(budget, 60);
        secondHeld.set_value();
        releaseSecond.get_future().wait();
    });
    auto held = secondHeld.get_future();
    EXPECT_EQ(held.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "a request past the budget was granted";
    first.reset();
    ASSERT_EQ(held.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the waiting request was not granted within 10 s of the room being given back";

    auto huge = std::async(std::launch::async,
                           [&] { const exporting::TMemoryBudget::TLease lease(budget, 500); });
    EXPECT_EQ(huge.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "a request larger than the budget was granted while another was held";
    releaseSecond.set_value();
    second.join();
    EXPECT_EQ(huge.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a request larger than the budget was not granted within 10 s of being alone";
}
