// Choosing and decoding a cell the one way that views and pictures share, the kind a file name
// gives, and loading from bytes against loading the same bytes from a file.

#include "resources/CellChoice.h"

#include "TestFiles.h"
#include "resources/ResourceKind.h"
#include "resources/ResourceOutline.h"

#include <gtest/gtest.h>

using namespace res;
using testing_support::CountingCell;
using testing_support::ErrorOf;
using testing_support::TTempDir;

namespace {

// Loop 0: cells of 2x1 and 3x1; loop 1: none; loop 2: one 1x2 cell with shifts -1 and -2.
enc::TBytes ThreeLoopView() {
    enc::TViewSpec v;
    v.Loops.resize(3);
    // Both cells hold pixels counting up from 1. The one made with 0x0A is the "run-length cell"
    // of the cases below and must decode to the same kind of plain pixels, 1, 2, 3.
    v.Loops[0].Cells = {CountingCell(2, 1), CountingCell(3, 1, 0x0A)};
    enc::TCellSpec shifted = CountingCell(1, 2);
    // The shifts are stored as 16-bit two's complement: 0xFFFF is -1 and 0xFFFE is -2.
    shifted.XShift = 0xFFFF;
    shifted.YShift = 0xFFFE;
    shifted.Transparent = 7;
    v.Loops[2].Cells = {shifted};
    return enc::EncodeView(v);
}

// Both cells decode to the pixels 1 to 4, so only width and height, 2x2 against 4x1, tell a test
// which one it got.
enc::TBytes TwoCellPicture() {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(2, 2), CountingCell(4, 1)};
    return enc::EncodePicture(p);
}

// Copies the pixels out, so the result stays valid when image is a temporary, as in the comparison
// of bytes and file below.
std::vector<std::uint8_t> PixelsOf(const TCellImage& image) {
    return {image.PixelSpan().begin(), image.PixelSpan().end()};
}

} // namespace

// Indices past the end are brought back to the last loop or cell instead of being refused. Loop 0
// of the view has cells 0 and 1, so cell 9 becomes 1; loop 9 becomes 2, whose only cell is 0. A
// picture counts as loop 0 whatever loop is asked for, so 5 becomes 0.
TEST(CellChoice, ClampsAndDecodesViewsAndPicturesAlike) {
    struct TCase {
        const char* name;
        bool view;
        int loop, cell;
        int wantLoop, wantCell;
        std::uint16_t width, height;
        std::vector<std::uint8_t> pixels;
    };
    const TCase cases[] = {
        {"first cell of a view", true, 0, 0, 0, 0, 2, 1, {1, 2}},
        {"run-length cell", true, 0, 1, 0, 1, 3, 1, {1, 2, 3}},
        {"cell past the end: the last", true, 0, 9, 0, 1, 3, 1, {1, 2, 3}},
        {"loop past the end: the last", true, 9, 0, 2, 0, 1, 2, {1, 2}},
        {"picture ignores the loop", false, 5, 0, 0, 0, 2, 2, {1, 2, 3, 4}},
        {"picture cell past the end", false, 0, 7, 0, 1, 4, 1, {1, 2, 3, 4}},
    };
    for (const TCase& c : cases) {
        // A new state for each case, so that nothing loaded by the one before can be chosen.
        TResourceState s;
        if (c.view)
            s.LoadViewBytes(ThreeLoopView(), false);
        else
            s.LoadPictureBytes(TwoCellPicture(), false);
        const TDecodedCell d = DecodeChosenCell(s, c.loop, c.cell);
        // The result carries the indices after clamping, not those asked for, so a caller can tell
        // which cell it really has.
        EXPECT_EQ(d.Loop, c.wantLoop) << c.name;
        EXPECT_EQ(d.Cell, c.wantCell) << c.name;
        EXPECT_EQ(d.Record.Width, c.width) << c.name;
        EXPECT_EQ(d.Record.Height, c.height) << c.name;
        EXPECT_EQ(PixelsOf(d.Image), c.pixels) << c.name;
    }
}

TEST(CellChoice, ShiftsAreSignedAndCountsSeeAPictureAsOneLoop) {
    TResourceState view;
    view.LoadViewBytes(ThreeLoopView(), false);
    const TChosenCell chosen = ChooseCell(view, 2, 0);
    // Asserted rather than expected, because the next lines dereference the record.
    ASSERT_TRUE(chosen.Record);
    EXPECT_EQ(chosen.Record->XShift, -1);
    EXPECT_EQ(chosen.Record->YShift, -2);
    EXPECT_EQ(chosen.Record->Transparent, 7);
    EXPECT_EQ(CountLoops(view), 3);
    // An empty loop inside the range counts 0 cells; it is not skipped in favour of a neighbour.
    EXPECT_EQ(CountCells(view, 1), 0);

    TResourceState picture;
    picture.LoadPictureBytes(TwoCellPicture(), false);
    EXPECT_EQ(CountLoops(picture), 1);
    EXPECT_EQ(CountCells(picture, 0), 2);
    EXPECT_EQ(CountLoops(TResourceState{}), 0);
}

// The same reason comes out in two ways: ChooseCell returns it beside an empty record, and
// DecodeChosenCell, which has no image to give, raises it as an error. Both are held to one text,
// so a change of wording has to reach both.
TEST(CellChoice, NothingToShowSaysWhy) {
    // The loaders below capture these two by reference, so they must live until the last case has
    // run.
    enc::TViewSpec noLoops;
    enc::TPictureSpec noCells;
    struct TCase {
        const char* name;
        std::function<void(TResourceState&)> load;
        int loop;
        const char* reason;
    };
    const TCase cases[] = {
        {"nothing loaded", [](TResourceState&) {}, 0, "No view or picture is loaded"},
        {"view without loops",
         [&](TResourceState& s) { s.LoadViewBytes(enc::EncodeView(noLoops), false); }, 0,
         "The view has no loops"},
        {"loop without cells", [](TResourceState& s) { s.LoadViewBytes(ThreeLoopView(), false); },
         1, "The loop has no cells"},
        {"picture without cells",
         [&](TResourceState& s) { s.LoadPictureBytes(enc::EncodePicture(noCells), false); }, 0,
         "The picture has no cells"},
    };
    for (const TCase& c : cases) {
        TResourceState s;
        c.load(s);
        // Loop 1 of the three-loop view is in range but empty. It gives a reason of its own, as
        // clamping does not move on to a loop that has cells.
        const TChosenCell chosen = ChooseCell(s, c.loop, 0);
        EXPECT_FALSE(chosen.Record) << c.name;
        EXPECT_EQ(chosen.NothingReason, c.reason) << c.name;
        EXPECT_EQ(ErrorOf([&] { DecodeChosenCell(s, c.loop, 0); }), c.reason) << c.name;
    }
}

TEST(CellChoice, RefusesACellAboveTheLimitBeforeDecoding) {
    TResourceState s;
    s.LoadPictureBytes(TwoCellPicture(), false);
    // The limit is set after loading, and 2 × 2 = 4 pixels exceed it by one. Only decoding is
    // refused; choosing the record does not depend on the limit.
    s.MaxCellPixels = 3;
    EXPECT_EQ(ErrorOf([&] { DecodeChosenCell(s, 0, 0); }), "Cell too large to show (2 \u00d7 2)");
    EXPECT_TRUE(ChooseCell(s, 0, 0).Record); // the record itself is still there to show
}

// The description lists every loop and cell in the order of the file, each with its record or,
// where that cannot be read, its error in place, and the walk goes on past it.
TEST(ResourceOutline, DescribesEveryRecordInOrderWithErrorsInPlace) {
    enc::TBytes view = ThreeLoopView();
    // The first two bytes are a little-endian length that does not count itself, hence the 2 added
    // to reach the loop table.
    const std::size_t loopTable = std::size_t(view[0] | view[1] << 8) + 2;
    for (std::size_t i = 0; i < 4; ++i) // loop 0's cell table: beyond the data
        view[loopTable + 12 + i] = 0xFF;
    TResourceState s;
    // Loading still succeeds with the damaged offset; the error shows only when the cells are
    // read.
    s.LoadViewBytes(view, false);
    const TResourceOutline outline = DescribeResource(s);
    EXPECT_EQ(outline.Kind, lkView);
    ASSERT_EQ(outline.Loops.size(), 3u);
    ASSERT_EQ(outline.Loops[0].Cells.size(), 2u);
    // Loop 0's own record still reads and gives its count of 2, so there are two entries, each
    // with the error in place of a record.
    for (const TCellEntry& cell : outline.Loops[0].Cells) {
        EXPECT_EQ(cell.Error, "Cell record lies outside the file data");
        EXPECT_FALSE(cell.Chosen.Record);
    }
    EXPECT_TRUE(outline.Loops[1].Cells.empty());
    ASSERT_EQ(outline.Loops[2].Cells.size(), 1u);
    EXPECT_EQ(outline.Loops[2].Cells[0].Chosen.Record->YShift, -2);
    // Unreadable cells count as well: 2 + 0 + 1.
    EXPECT_EQ(outline.CellCount(), 3);
    // One unreadable record is enough for RequireReadable to raise its error, although loop 2 has
    // a good cell.
    EXPECT_EQ(ErrorOf([&] { outline.RequireReadable(); }),
              "Cell record lies outside the file data");

    // More loops declared than the data holds: the records past its end say so.
    view[2] = 255;
    // The same state is loaded again and described afresh; outline above keeps what it found
    // before.
    s.LoadViewBytes(view, false);
    const TResourceOutline many = DescribeResource(s);
    // The number of entries follows the declared count, not the number of records that could be
    // read.
    ASSERT_EQ(many.Loops.size(), 255u);
    EXPECT_EQ(many.Loops.back().Error, "Loop record lies outside the file data");
    EXPECT_TRUE(many.Loops.back().Cells.empty());

    TResourceState picture;
    picture.LoadPictureBytes(TwoCellPicture(), false);
    const TResourceOutline p = DescribeResource(picture);
    EXPECT_EQ(p.Kind, lkPicture);
    ASSERT_EQ(p.Loops.size(), 1u);
    // A picture has no loop record, so its one loop entry holds cells but neither a record nor an
    // error.
    EXPECT_FALSE(p.Loops[0].Record);
    ASSERT_EQ(p.Loops[0].Cells.size(), 2u);
    EXPECT_EQ(p.Loops[0].Cells[1].Chosen.Record->Width, 4);
    EXPECT_EQ(p.FirstError(), std::nullopt);
}

// RequireSomeCell asks for less than RequireReadable: one cell is enough, even if a later loop
// cannot be read. Where there is none, the error gives the same reason that choosing a cell would
// give.
TEST(ResourceOutline, SomeCellOrWhyNone) {
    enc::TViewSpec emptyLoops;
    // Two loops, both left without cells, as against noLoops, which has no loop at all.
    emptyLoops.Loops.resize(2);
    enc::TViewSpec noLoops;
    enc::TPictureSpec noCells;
    enc::TBytes cutLoop = ThreeLoopView();
    cutLoop[2] = 255; // loops past the data's end, after three that read
    struct TCase {
        const char* name;
        std::function<void(TResourceState&)> load;
        std::string error; // empty: a cell is there
    };
    const TCase cases[] = {
        {"nothing loaded", [](TResourceState&) {}, "No view or picture is loaded"},
        {"view without loops",
         [&](TResourceState& s) { s.LoadViewBytes(enc::EncodeView(noLoops), false); },
         "The view has no loops"},
        {"loops without cells",
         [&](TResourceState& s) { s.LoadViewBytes(enc::EncodeView(emptyLoops), false); },
         "The loop has no cells"},
        {"picture without cells",
         [&](TResourceState& s) { s.LoadPictureBytes(enc::EncodePicture(noCells), false); },
         "The picture has no cells"},
        {"a cell before an unreadable loop",
         [&](TResourceState& s) { s.LoadViewBytes(cutLoop, false); }, ""},
        {"picture", [](TResourceState& s) { s.LoadPictureBytes(TwoCellPicture(), false); }, ""},
    };
    for (const TCase& c : cases) {
        TResourceState s;
        c.load(s);
        // ErrorOf yields an empty text when nothing is raised, which is how the cases with a cell
        // pass.
        EXPECT_EQ(ErrorOf([&] { RequireSomeCell(DescribeResource(s)); }), c.error) << c.name;
    }
}

TEST(ResourceKind, FromTheFileNameInAnyCase) {
    // Only the last extension of the bare name counts: "v56" has no dot, in "dir.v56/x" the dot
    // belongs to the folder, and "x.v56.bak" ends in ".bak".
    const std::pair<const char*, std::optional<LoadedKind>> cases[] = {
        {"a.v56", lkView},           {"dir.p56/A.V56", lkView}, {"b.P56", lkPicture},
        {"c.pal", std::nullopt},     {"v56", std::nullopt},     {"dir.v56/x", std::nullopt},
        {"x.v56.bak", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(KindFromFileName(name), kind) << name;
}

// The same bytes, loaded straight or through a file, give the same data, references and
// palette, with and without the standalone prefix.
TEST(LoadingBytes, MatchesLoadingTheFile) {
    TTempDir dir;
    const enc::TBytes view = ThreeLoopView();
    const enc::TBytes picture = TwoCellPicture();
    struct TCase {
        const char* name;
        LoadedKind kind;
        enc::TBytes file;
        bool standalone;
    };
    const TCase cases[] = {
        {"view", lkView, view, false},
        {"standalone view", lkView, enc::StandaloneView(view, -5), true},
        {"picture", lkPicture, picture, false},
        {"standalone picture", lkPicture, enc::StandalonePicture(picture), true},
    };
    for (const TCase& c : cases) {
        TResourceState fromBytes, fromFile;
        if (c.kind == lkView)
            fromBytes.LoadViewBytes(c.file, c.standalone);
        else
            fromBytes.LoadPictureBytes(c.file, c.standalone);
        fromFile.LoadResourceFile(c.kind, dir.Write("f", c.file), c.standalone);
        // Both must be set before the next line dereferences them.
        ASSERT_TRUE(fromBytes.FileData && fromFile.FileData) << c.name;
        const auto a = fromBytes.FileData->span(), b = fromFile.FileData->span();
        // Given both ends of both ranges, std::equal also fails on a difference in length.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << c.name;
        EXPECT_EQ(fromBytes.Kind, c.kind) << c.name;
        // Cell 1 of loop 0 exists in view and picture alike, and for the view it is the run-length
        // one. Decoding it goes through the loaded references, which comparing the bytes alone
        // would not test.
        EXPECT_EQ(PixelsOf(DecodeChosenCell(fromBytes, 0, 1).Image),
                  PixelsOf(DecodeChosenCell(fromFile, 0, 1).Image))
            << c.name;
    }
    TResourceState s;
    // Input too short is refused with the part that is missing: the header when no prefix is
    // expected, the prefix when one is.
    EXPECT_EQ(ErrorOf([&] { s.LoadViewBytes(enc::TBytes(5), false); }),
              "View header lies outside the file data");
    EXPECT_EQ(ErrorOf([&] { s.LoadPictureBytes(enc::TBytes(3), true); }),
              "Standalone prefix lies outside the file");
}

TEST(LoadingBytes, PaletteBytesMatchThePaletteFile) {
    TTempDir dir;
    std::vector<enc::TColour> colours;
    // The values stay within a byte, 3 * 39 being 117, and no two colours are alike, so an entry
    // read into the wrong place shows.
    for (int i = 0; i < 40; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(2 * i),
                           static_cast<std::uint8_t>(3 * i), 9});
    const enc::TBytes whole = enc::EncodePalFile(200, colours, false);
    // Every length, so that cut blocks and cut records are read alike.
    for (std::size_t n = 0; n <= whole.size(); n += 7) {
        const enc::TBytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        // Both states start out alike, so entries that a cut file does not reach must still agree
        // after loading.
        TResourceState fromBytes, fromFile;
        fromBytes.LoadPalBytes(file);
        fromFile.LoadPalFile(dir.Write("p.pal", file));
        for (std::size_t i = 0; i < 256; ++i) {
            const TPalEntry& a = fromBytes.Palette[i];
            const TPalEntry& b = fromFile.Palette[i];
            // Asserted, so that a mismatch stops at its first entry instead of reporting up to 256
            // for one length.
            ASSERT_TRUE(a.Flag == b.Flag && a.Red == b.Red && a.Green == b.Green &&
                        a.Blue == b.Blue)
                << "length " << n << " entry " << i;
        }
    }
}

TEST(ByteStream, TakesNoMoreThanRemains) {
    const std::uint8_t bytes[] = {1, 2, 3};
    // The second pointer is the end, one past the last byte.
    TByteStream stream(bytes, bytes + 3);
    EXPECT_EQ(*stream.Take(2), 1);
    // One byte is left of three. A take of two is refused whole, not cut down to what remains.
    EXPECT_EQ(ErrorOf([&] { stream.Take(2); }), "Data lies outside the file data");
    EXPECT_EQ(stream.Take(), 3); // the refused take moved nothing
    // Now nothing is left, and even a single byte is refused with the same error.
    EXPECT_EQ(ErrorOf([&] { stream.Take(); }), "Data lies outside the file data");
}
