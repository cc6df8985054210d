// The exporter's output read back as a plan: every input kind, layout and scale gives each cell
// exactly as the original holds it (pixels, size, shifts, transparent colour), so that the
// writer finds nothing changed.

#include "importing/Plan.h"

#include "ImportFixtures.h"
#include "TestFiles.h"
#include "exporting/Png.h"
#include "importing/Encoder.h"
#include "importing/Run.h"
#include "importing/Texts.h"
#include "resources/CellChoice.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using testing_support::Shell;
using testing_support::TRun;
using testing_support::TTempDir;

namespace {

// The arguments are joined to the program's path as one string with no quoting, so a path in args
// must hold no spaces.
TRun Export(const std::string& args) {
    return Shell(std::string(PIXMOOR_EXPORT_BIN) + " " + args);
}

// Name only labels a failure. The extension of File decides whether the test treats it as a view
// or a picture, and Standalone has to reach both the export and the load, or the two would read
// the file differently.
struct TKind {
    const char* Name;
    const char* File;
    bool Standalone;
};
constexpr TKind kKinds[] = {{"raw", "raw.v56", false},
                            {"run-length", "rle.v56", false},
                            {"run-length with row table", "rle-rows.v56", false},
                            {"picture", "picture.p56", false},
                            {"standalone", "standalone.v56", true}};

// Exports original as how says into dir; returns the input to import.
std::string MakeInput(const std::string& how, const std::string& original, bool view,
                      bool standalone, int scale, const TTempDir& dir) {
    const std::string common =
        std::string(standalone ? "--standalone " : "") + "--scale " + std::to_string(scale) + " ";
    // input is what the importer is given and args what the exporter is told to write. They differ
    // for a sheet, where the PNG is named but its JSON is imported, and for a folder.
    std::string input, args;
    if (how == "sheet") {
        input = dir.Join("s.json");
        args = "--sheet " + dir.Join("s.png");
    } else if (how == "cell") {
        // The file name tells the importer which cell it holds, so it must follow the kind: a
        // view's name has a loop and a cell, a picture's only a cell.
        input = dir.Join(view ? "loop-1-cell-1.png" : "cell-1.png");
        args = "--loop 1 --cell 1 -o " + input;
    } else if (how == "gif") {
        input = dir.Join(view ? "loop-1.gif" : "cells.gif");
        args = "--loop 1 -o " + input;
    } else {
        // The exporter puts a folder named after the resource inside the one it is given: for a
        // path ending in /rle-rows.v56 the input becomes all/rle-rows.
        input = dir.Join("all/" + original.substr(original.rfind('/') + 1));
        input = input.substr(0, input.rfind('.'));
        args = "--all " + dir.Join("all");
    }
    const TRun run = Export(common + args + " " + original);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed export the path is still returned, and the import then fails too.
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(run.Out.find("warning"), std::string::npos) << run.Out;
    return input;
}

// The palette is applied after loading because it comes from the resource itself; callers then
// take their colours from state.Palette.
res::TResourceState Loaded(const std::string& file, bool view, bool standalone) {
    res::TResourceState state;
    state.LoadResourceFile(view ? res::lkView : res::lkPicture, file, standalone);
    state.ApplyEmbeddedPalette();
    return state;
}

} // namespace

// Five kinds, four layouts and two scales give 40 round trips.
TEST(ImportPlan, ExportersOutputGivesTheCellsAsTheyAre) {
    TTempDir fixtures;
    import_testing::WriteImportFixtures(fixtures.Path());
    for (const TKind& kind : kKinds)
        for (const std::string how : {"sheet", "cell", "gif", "folder"})
            for (const int scale : {1, 3}) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + how + ", scale " +
                             std::to_string(scale));
                const std::string original = fixtures.Join(kind.File);
                const bool view = std::string(kind.File).ends_with(".v56");
                // A new folder for each combination, so that no file of an earlier export can be
                // picked up by this import.
                TTempDir dir;
                imp::TImportOptions options;
                options.Inputs = {MakeInput(how, original, view, kind.Standalone, scale, dir)};
                res::TResourceState state = Loaded(original, view, kind.Standalone);
                const res::TPalette colours = state.Palette;
                const imp::TPlanned planned = imp::PlanImport(options, state, colours);
                EXPECT_TRUE(planned.Warnings.empty());
                // No entry here means that no loop changes its number of cells, and an unset
                // Palette that the resource keeps its own.
                EXPECT_TRUE(planned.Plan.CellCounts.empty());
                EXPECT_FALSE(planned.Plan.Palette);
                // Stops here on an empty plan, since the loop below would then pass without
                // comparing anything.
                ASSERT_FALSE(planned.Plan.Edits.empty());
                for (const imp::TCellEdit& edit : planned.Plan.Edits) {
                    const res::TDecodedCell cell =
                        res::DecodeChosenCell(state, edit.Loop, edit.Cell);
                    const imp::TCellContent& c = edit.Content;
                    EXPECT_EQ(c.Width, cell.Record.Width);
                    EXPECT_EQ(c.Height, cell.Record.Height);
                    EXPECT_EQ(c.Pixels, std::vector<std::uint8_t>(cell.Image.PixelSpan().begin(),
                                                                  cell.Image.PixelSpan().end()))
                        << "loop " << edit.Loop << ", cell " << edit.Cell;
                    // A shift or transparent colour left unset in the plan means the cell keeps
                    // its own, so it passes; one that is set must equal the record's value.
                    EXPECT_EQ(c.XShift.value_or(cell.Record.XShift), cell.Record.XShift);
                    EXPECT_EQ(c.YShift.value_or(cell.Record.YShift), cell.Record.YShift);
                    EXPECT_EQ(c.Transparent.value_or(cell.Record.Transparent),
                              cell.Record.Transparent);
                }
                // A view fixture has five cells, three of them in loop 1, and the picture has
                // three. Sheets and folders cover all cells, a GIF one loop, a cell export one.
                const std::size_t cells = how == "sheet"  ? (view ? 5u : 3u)
                                          : how == "cell" ? 1u
                                          : how == "gif"  ? (view ? 3u : 3u)
                                                          : (view ? 5u : 3u);
                EXPECT_EQ(planned.Plan.Edits.size(), cells);
            }
}

// A sheet with fewer cells in a loop, or a cell past a loop's end, changes the loop's count; a
// cell or loop named outside the resource is refused naming it.
TEST(ImportPlan, CountsAndCellsOutside) {
    TTempDir fixtures;
    import_testing::WriteImportFixtures(fixtures.Path());
    const std::string original = fixtures.Join("raw.v56");
    TTempDir dir;
    ASSERT_EQ(
        Export("--loop 1 --cell 1 -o " + dir.Join("loop-1-cell-1.png") + " " + original).Status, 0);
    // Only the name changes, so the image is good but asks for cell 3 of a loop whose cells are 0
    // to 2.
    std::rename(dir.Join("loop-1-cell-1.png").c_str(), dir.Join("loop-1-cell-3.png").c_str());
    const std::string gif = dir.Join("loop-4.gif");
    // Loop 0's frames under the name of loop 4, in a view that has two loops.
    ASSERT_EQ(Export("--loop 0 -o " + gif + " " + original).Status, 0);
    res::TResourceState state = Loaded(original, true, false);
    // Wider than a record's 16-bit width can say, yet within the pixel limit.
    res::TCellImage wide(70000, 1, res::kDefaultMaxCellPixels);
    std::fill_n(wide.Pixels.get(), wide.PixelCount(), std::uint8_t{0});
    // The name is that of an existing cell, so the import gets past the name and fails on the
    // size.
    enc::WriteFile(dir.Join("loop-0-cell-0.png"),
                   exporting::EncodeIndexedPng(wide, state.Palette, {}, {}));
    const res::TPalette colours = state.Palette;
    // nothing.png is never written: the expected error is about its name, which shows that the
    // name is checked before the file is opened.
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {dir.Join("loop-1-cell-3.png"), imp::CellOutsideText("loop 1, cell 3", 3)},
        {gif, imp::LoopOutsideText(4, 2)},
        {dir.Join("nothing.png"), imp::kNoNameMatch},
        {dir.Join("loop-0-cell-0.png"),
         "loop 0, cell 0: the image is 70000 \u00d7 1, larger than a cell can be (65535 pixels a "
         "side)"},
    };
    for (const auto& c : cases) {
        imp::TImportOptions options;
        options.Inputs = {c.input};
        EXPECT_EQ(testing_support::ErrorOf([&] { imp::PlanImport(options, state, colours); }),
                  c.error)
            << c.input;
    }
}

// A record of the original outside its data is the original's fault: the error names it, not the
// input that first asked for the record, and nothing is written.
TEST(ImportRun, UnreadableOriginalIsNamed) {
    TTempDir fixtures;
    import_testing::WriteImportFixtures(fixtures.Path());
    TTempDir dir;
    // The sheet is exported from the whole file, before the cut copy is made, so the input itself
    // is sound and only the original can be at fault.
    ASSERT_EQ(Export("--sheet " + dir.Join("s.png") + " " + fixtures.Join("raw.v56")).Status, 0);
    // The header alone: its loop records lie past the end.
    enc::TBytes header = testing_support::ReadAll(fixtures.Join("raw.v56"));
    header.resize(18);
    const std::string original = dir.Join("cut.v56");
    enc::WriteFile(original, header);
    imp::TImportOptions options;
    options.Into = original;
    // A path of its own that does not exist beforehand, so the last check can tell whether
    // anything was written.
    options.Output = dir.Join("out.v56");
    options.Inputs = {dir.Join("s.json")};
    std::ostringstream err;
    // Unlike PlanImport, which throws, RunImport turns the error into a message on the given
    // stream and an exit status.
    EXPECT_EQ(imp::RunImport(options, err), 1);
    EXPECT_EQ(err.str(),
              "pixmoor-import: " + original + ": Loop record lies outside the file data\n");
    EXPECT_FALSE(std::filesystem::exists(options.Output));
}
