#include "ViewerFixture.h"

#include <QScrollBar>

using testing_support::CountingCell;

namespace {

enc::TCellSpec Cell(std::uint16_t w, std::uint16_t h, std::uint8_t compression, std::uint8_t seed,
                    bool rowTable = false) {
    enc::TCellSpec c = CountingCell(w, h, compression, rowTable);
    for (auto& p : c.Pixels)
        p = static_cast<std::uint8_t>(p * 7 + seed);
    return c;
}

// Four loops: two cells (raw, run-length with row table), four cells, seven cells, none.
enc::TViewSpec HeroView() {
    enc::TViewSpec v;
    v.MaxWidth = 300;
    v.MaxHeight = 200;
    enc::TCellSpec first = Cell(5, 3, 0x00, 1);
    first.XShift = 0xFFFF;
    first.YShift = 4;
    first.Transparent = 13;
    enc::TLoopSpec loop0{0, 0, {first, Cell(4, 2, 0x0A, 2, true)}};
    enc::TLoopSpec loop1{1, 1, {}};
    for (std::uint8_t i = 0; i < 4; ++i)
        loop1.Cells.push_back(Cell(static_cast<std::uint16_t>(3 + i), 2, 0x8A, i));
    enc::TLoopSpec loop2{2, 0, {}};
    for (std::uint8_t i = 0; i < 7; ++i)
        loop2.Cells.push_back(Cell(6, static_cast<std::uint16_t>(1 + i), 0x0A, 40 + i));
    v.Loops = {loop0, loop1, loop2, {3, 0, {}}};
    v.Palette = enc::PaletteBlock(0, DistinctColours());
    return v;
}

enc::TPictureSpec TwoCellPicture() {
    enc::TPictureSpec p;
    p.MaxWidth = 77;
    p.MaxHeight = 66;
    enc::TCellSpec a = Cell(6, 4, 0x0A, 9); // shown raw whatever the compression says
    a.XShift = 0xFFFE;
    a.YShift = 3;
    p.Cells = {a, Cell(2, 2, 0, 3)};
    p.Palette = enc::PaletteBlock(0, DistinctColours());
    return p;
}

res::TPalette PaletteOf(const std::vector<enc::TColour>& colours) {
    res::TPalette p{};
    for (std::size_t i = 0; i < colours.size(); ++i)
        p[i] = {0, colours[i].Red, colours[i].Green, colours[i].Blue};
    return p;
}

QRgb SwatchColour(const viewer::TForm1& form, int index) {
    const QImage grid = form.Control<forms::TPaintBox>("PaintBox1").Widget()->grab().toImage();
    return grid.pixel(10 * (index % 16) + 5, 10 * (index / 16) + 5);
}

} // namespace

TEST_F(TViewerTest, LoadViewShowsCellZeroOfLoopZero) {
    const enc::TViewSpec view = HeroView();
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(DialogFilters, (std::vector<std::string>{"Views|*.v56|All Files|*.*"}));
    EXPECT_EQ(Label("lbl_pi_Loops"), "4");
    EXPECT_EQ(Label("lbl_pi_MaxWidth"), "300");
    EXPECT_EQ(Label("lbl_pi_MaxHeight"), "200");
    EXPECT_EQ(Label("lbl_pi_curloop"), "0");
    EXPECT_EQ(Label("lbl_li_Cells"), "2");
    EXPECT_EQ(Label("lbl_li_curcell"), "0");
    EXPECT_EQ(CellLabels(), (std::vector<std::string>{"5", "3", "0", "13", "-1", "4"}));
    EXPECT_EQ(sbrLoops().Max(), 3);
    EXPECT_EQ(sbrCells().Max(), 1);
    EXPECT_TRUE(sbrCells().Enabled());
    EXPECT_TRUE(Button("Button4").Enabled());
    const res::TPalette palette = PaletteOf(DistinctColours());
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(view.Loops[0].Cells[0], palette)));
    // The view's palette reached the swatch grid in the same click.
    EXPECT_EQ(SwatchColour(*Form, 200), qRgb(200, 55, 1400 % 256));
}

// However many change events an action raises, the cell is decoded and shown once, and the
// listeners hear of the cell that stays on screen.
TEST_F(TViewerTest, EachActionShowsTheCellOnce) {
    std::vector<std::pair<int, int>> shown;
    Form->AddCellShownListener(
        [&](const viewer::TShownCell& cell) { shown.emplace_back(cell.Loop, cell.Cell); });
    const std::string file = Dir.Write("hero.v56", enc::EncodeView(HeroView()));
    struct TStep {
        const char* name;
        std::function<void()> act;
        std::pair<int, int> cell;
    };
    const TStep steps[] = {
        {"load", [&] { LoadView(file); }, {0, 0}},
        {"cell bar", [&] { StepRight(sbrCells()); }, {0, 1}},
        {"reload with the cell bar at 1", [&] { LoadView(file); }, {0, 0}},
        {"loop bar", [&] { StepRight(sbrLoops()); }, {1, 0}},
    };
    for (const TStep& step : steps) {
        shown.clear();
        step.act();
        EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{step.cell})) << step.name;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TViewerTest, LoopAndCellBarsStep) {
    const enc::TViewSpec view = HeroView();
    const res::TPalette palette = PaletteOf(DistinctColours());
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    StepRight(sbrCells());
    EXPECT_EQ(Label("lbl_li_curcell"), "1");
    EXPECT_EQ(CellLabels(), (std::vector<std::string>{"4", "2", "10", "0", "0", "0"}));
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(view.Loops[0].Cells[1], palette)));

    StepRight(sbrLoops());
    EXPECT_EQ(Label("lbl_pi_curloop"), "1");
    EXPECT_EQ(Label("lbl_li_Cells"), "4");
    EXPECT_EQ(Label("lbl_li_base"), "1");
    EXPECT_EQ(Label("lbl_li_mirror"), "1");
    EXPECT_EQ(Label("lbl_li_curcell"), "0");
    EXPECT_EQ(sbrCells().Max(), 3);
    for (int cell = 0; cell < 4; ++cell) {
        EXPECT_EQ(Label("lbl_cl_Width"), std::to_string(3 + cell));
        EXPECT_TRUE(
            ShowsAtTopLeft(ScreenOfImage1(),
                           Expected(view.Loops[1].Cells[static_cast<std::size_t>(cell)], palette)));
        StepRight(sbrCells());
    }
    EXPECT_EQ(sbrCells().Position(), 3); // stops at the last cell
    StepLeft(sbrCells());
    EXPECT_EQ(Label("lbl_li_curcell"), "2");
    EXPECT_TRUE(TakeErrors().empty());
}

// Choosing a loop with 4 cells while the cell bar stands at 6: the bar goes to 3 (the new
// maximum), then to 0, and the cell shown in the end is cell 0 of that loop.
TEST_F(TViewerTest, FourCellLoopAfterTheCellBarStoodAtSix) {
    const enc::TViewSpec view = HeroView();
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    sbrLoops().SetPosition(2);
    sbrCells().SetPosition(6);
    EXPECT_EQ(Label("lbl_cl_Height"), "7");
    std::vector<int> positions;
    auto shown = sbrCells().OnChange;
    sbrCells().OnChange = [&](forms::TControl* sender) {
        positions.push_back(sbrCells().Position());
        shown(sender);
    };
    StepLeft(sbrLoops());
    EXPECT_EQ(positions, (std::vector<int>{3, 0}));
    EXPECT_EQ(Label("lbl_li_curcell"), "0");
    EXPECT_EQ(Label("lbl_cl_Width"), "3");
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(),
                               Expected(view.Loops[1].Cells[0], PaletteOf(DistinctColours()))));
}

// A loop without cells disables the cell bar and shows no cell: labels at 0 and an empty image.
TEST_F(TViewerTest, LoopWithoutCells) {
    LoadView(Dir.Write("hero.v56", enc::EncodeView(HeroView())));
    sbrLoops().SetPosition(3);
    EXPECT_EQ(Label("lbl_li_Cells"), "0");
    EXPECT_EQ(Label("lbl_li_base"), "3");
    EXPECT_FALSE(sbrCells().Enabled());
    EXPECT_EQ(sbrCells().Position(), 0);
    EXPECT_EQ(CellLabels(), std::vector<std::string>(6, "0"));
    EXPECT_TRUE(Image1().ShownImage().isNull());
    const QRgb background = Form->Window()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(ScreenOfImage1().pixel(0, 0), background);
    EXPECT_TRUE(TakeErrors().empty());

    sbrLoops().SetPosition(0);
    EXPECT_TRUE(sbrCells().Enabled());
    EXPECT_EQ(Label("lbl_cl_Width"), "5");
}

TEST_F(TViewerTest, PictureAfterViewLeavesTheViewsLabels) {
    LoadView(Dir.Write("hero.v56", enc::EncodeView(HeroView())));
    sbrLoops().SetPosition(1);
    const enc::TPictureSpec picture = TwoCellPicture();
    LoadPicture(Dir.Write("two.p56", enc::EncodePicture(picture)));
    EXPECT_EQ(DialogFilters.back(), "Pictures|*.p56|All Files|*.*");
    EXPECT_EQ(Label("lbl_pi_Loops"), "4");
    EXPECT_EQ(Label("lbl_pi_curloop"), "1");
    EXPECT_EQ(Label("lbl_li_base"), "1");
    EXPECT_EQ(Label("lbl_li_mirror"), "1");
    EXPECT_EQ(sbrLoops().Max(), 3);
    EXPECT_EQ(Label("lbl_li_Cells"), "2");
    EXPECT_EQ(Label("lbl_pi_MaxWidth"), "77");
    EXPECT_EQ(Label("lbl_pi_MaxHeight"), "66");
    // Shifts from offsets 38 and 40, compression shown but the pixels read raw.
    EXPECT_EQ(CellLabels(), (std::vector<std::string>{"6", "4", "10", "0", "-2", "3"}));
    const res::TPalette palette = PaletteOf(DistinctColours());
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(picture.Cells[0], palette)));

    StepRight(sbrLoops()); // the loop bar now changes nothing
    EXPECT_EQ(Label("lbl_pi_curloop"), "1");
    EXPECT_EQ(Label("lbl_cl_Width"), "6");
    StepRight(sbrCells());
    EXPECT_EQ(Label("lbl_cl_Width"), "2");
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(picture.Cells[1], palette)));
    EXPECT_TRUE(TakeErrors().empty());
}

// "Load Palette" shows its colours at once, in the swatches and in the cell on display, on the
// cell the bars stand on (a picture's too), and tells whoever listens to the cell shown.
TEST_F(TViewerTest, PaletteLoadShowsTheCellInItsColoursAtOnce) {
    const enc::TViewSpec view = HeroView();
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    StepRight(sbrLoops());
    StepRight(sbrCells()); // loop 1, cell 1
    int shown = 0;
    Form->AddCellShownListener([&](const viewer::TShownCell&) { ++shown; });
    std::vector<enc::TColour> grey(256, {90, 90, 90, 0});
    LoadPalette(Dir.Write("grey.pal", enc::EncodePalFile(0, grey, true)));
    EXPECT_EQ(DialogFilters.back(), "Palettes|*.pal|All Files|*.*");
    EXPECT_EQ(SwatchColour(*Form, 17), qRgb(90, 90, 90));
    EXPECT_TRUE(
        ShowsAtTopLeft(ScreenOfImage1(), Expected(view.Loops[1].Cells[1], PaletteOf(grey))));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Label("lbl_li_curcell"), "1");
    EXPECT_EQ(Form->Caption(), "Pixmoor: hero.v56"); // a palette names no resource

    const enc::TPictureSpec picture = TwoCellPicture();
    LoadPicture(Dir.Write("two.p56", enc::EncodePicture(picture)));
    StepRight(sbrCells());
    std::vector<enc::TColour> red(256, {200, 0, 0, 0});
    LoadPalette(Dir.Write("red.pal", enc::EncodePalFile(0, red, true)));
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(picture.Cells[1], PaletteOf(red))));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TViewerTest, CancelledDialogsStillRepaintTheGrid) {
    State.Palette[5] = {0, 1, 2, 3};
    for (forms::TButton* button : {&Button("Button1"), &Button("Button2"), &Button("Button3")}) {
        Answer(std::nullopt);
        button->Click();
    }
    EXPECT_EQ(SwatchColour(*Form, 5), qRgb(1, 2, 3));
    EXPECT_EQ(State.Kind, res::lkNone);
    EXPECT_FALSE(Button("Button4").Enabled());
    EXPECT_TRUE(TakeErrors().empty());
}

// With "As Standalone File" both loads skip their prefix; "Load Palette" ignores the box.
TEST_F(TViewerTest, StandalonePrefixes) {
    const enc::TViewSpec view = HeroView();
    const enc::TPictureSpec picture = TwoCellPicture();
    const res::TPalette palette = PaletteOf(DistinctColours());
    chk_AsStandalone().SetChecked(true);
    LoadView(Dir.Write("s.v56", enc::StandaloneView(enc::EncodeView(view), 0x10)));
    EXPECT_EQ(Label("lbl_pi_Loops"), "4");
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(view.Loops[0].Cells[0], palette)));
    LoadView(Dir.Write("t.v56", enc::StandaloneView(enc::EncodeView(view), std::int8_t(0xF0))));
    EXPECT_EQ(Label("lbl_pi_Loops"), "4");
    LoadPicture(Dir.Write("s.p56", enc::StandalonePicture(enc::EncodePicture(picture))));
    EXPECT_TRUE(ShowsAtTopLeft(ScreenOfImage1(), Expected(picture.Cells[0], palette)));
    LoadPalette(Dir.Write("p.pal", enc::EncodePalFile(0, {{7, 8, 9, 0}}, true)));
    EXPECT_EQ(SwatchColour(*Form, 0), qRgb(7, 8, 9));
    EXPECT_TRUE(TakeErrors().empty());

    chk_AsStandalone().SetChecked(false); // the same file read without skipping: no loops
    LoadView(Dir.Join("s.v56"));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Scrollbar property out of range."}));
}

// A missing file: the error, nothing else changes but the cleared header of the kind loaded;
// "Next >>>" stays as it was.
TEST_F(TViewerTest, MissingAndUnreadableFiles) {
    const enc::TViewSpec view = HeroView();
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    LoadPicture(Dir.Join("typed-name.p56"));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"File not found."}));
    EXPECT_EQ(State.Kind, res::lkView);
    EXPECT_EQ(Label("lbl_li_Cells"), "2");
    StepRight(sbrCells()); // the view is still there
    EXPECT_EQ(Label("lbl_cl_Width"), "4");

    LoadView(Dir.Path()); // a folder cannot be read as a file
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"File access denied."}));
    // The view's header is gone: the bars show nothing instead of a stale cell.
    StepRight(sbrLoops());
    EXPECT_EQ(Label("lbl_li_Cells"), "0");
    EXPECT_EQ(CellLabels(), std::vector<std::string>(6, "0"));
    EXPECT_TRUE(Image1().ShownImage().isNull());
    EXPECT_TRUE(TakeErrors().empty());
}

// A view without loops or a picture without cells: the bar refuses the maximum -1, the previous
// cell stays until a bar is moved, and then nothing is shown.
TEST_F(TViewerTest, ViewWithoutLoopsAndPictureWithoutCells) {
    const enc::TViewSpec view = HeroView();
    LoadView(Dir.Write("hero.v56", enc::EncodeView(view)));
    enc::TViewSpec none;
    none.MaxWidth = 12;
    LoadView(Dir.Write("none.v56", enc::EncodeView(none)));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Scrollbar property out of range."}));
    EXPECT_EQ(Label("lbl_pi_Loops"), "0");
    EXPECT_EQ(Label("lbl_pi_MaxWidth"), "12");
    EXPECT_EQ(sbrLoops().Max(), 3);
    EXPECT_EQ(Label("lbl_cl_Width"), "5"); // the previous cell, until a bar moves
    EXPECT_FALSE(Image1().ShownImage().isNull());
    StepRight(sbrLoops());
    EXPECT_EQ(Label("lbl_pi_curloop"), "1");
    EXPECT_EQ(CellLabels(), std::vector<std::string>(6, "0"));
    EXPECT_TRUE(Image1().ShownImage().isNull());
    EXPECT_TRUE(TakeErrors().empty());

    LoadPicture(Dir.Write("two.p56", enc::EncodePicture(TwoCellPicture())));
    LoadPicture(Dir.Write("empty.p56", enc::EncodePicture({})));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Scrollbar property out of range."}));
    EXPECT_EQ(Label("lbl_li_Cells"), "0");
    EXPECT_EQ(sbrCells().Max(), 1);
    StepRight(sbrCells());
    EXPECT_EQ(CellLabels(), std::vector<std::string>(6, "0"));
    EXPECT_TRUE(Image1().ShownImage().isNull());
    EXPECT_TRUE(TakeErrors().empty());
}

// Records outside the data and cells too large end the action with their error; a cell that
// cannot be shown leaves no stale image behind.
TEST_F(TViewerTest, BrokenRecordsAndHugeCells) {
    enc::TBytes broken = enc::EncodeView(HeroView());
    broken[0] = broken[1] = 0xFF; // loop table far past the end
    LoadView(Dir.Write("hero.v56", enc::EncodeView(HeroView())));
    LoadView(Dir.Write("broken.v56", broken));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Loop record lies outside the file data."}));

    enc::TViewSpec huge;
    enc::TCellSpec cell;
    cell.Width = cell.Height = 65535;
    cell.Compression = 0x0A;
    cell.Streams = enc::TRunLengthStreams{};
    huge.Loops = {{0, 0, {cell}}};
    LoadView(Dir.Write("hero.v56", enc::EncodeView(HeroView())));
    LoadView(Dir.Write("huge.v56", enc::EncodeView(huge)));
    EXPECT_EQ(TakeErrors(),
              (std::vector<std::string>{"Cell too large to show (65535 \u00d7 65535)"}));
    EXPECT_EQ(Label("lbl_cl_Width"), "65535");
    EXPECT_TRUE(Image1().ShownImage().isNull());
}

// A cell of width or height 0 has no rows: its labels show, the image shows nothing, no error.
TEST_F(TViewerTest, CellsWithoutPixels) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(0, 5), CountingCell(3, 0, 0x0A)}}};
    LoadView(Dir.Write("empty-cells.v56", enc::EncodeView(v)));
    EXPECT_EQ(Label("lbl_cl_Width"), "0");
    EXPECT_EQ(Label("lbl_cl_Height"), "5");
    EXPECT_TRUE(Image1().ShownImage().isNull());
    StepRight(sbrCells());
    EXPECT_EQ(Label("lbl_cl_Width"), "3");
    EXPECT_EQ(Label("lbl_cl_Height"), "0");
    EXPECT_TRUE(Image1().ShownImage().isNull());
    EXPECT_TRUE(TakeErrors().empty());
}

// The caption names the file whose data the window holds: every successful load, and a failed
// one whose data was read before it failed (one refused before that leaves the caption). Its
// error box keeps the error's text, names the file in full and, for a resource that reads as
// empty, hints at the check box, whichever way it stands; a file that reads cleanly with the
// standalone prefix skipped says so.
TEST_F(TViewerTest, CaptionAndErrorsNameTheFile) {
    const std::string hero = Dir.Write("hero.v56", enc::EncodeView(HeroView()));
    const std::string empty = Dir.Write("empty.v56", enc::EncodeView({}));
    const std::string emptyPrefixed =
        Dir.Write("prefixed.v56", enc::StandaloneView(enc::EncodeView({})));
    const std::string two = Dir.Write("two.p56", enc::EncodePicture(TwoCellPicture()));
    const std::string none = Dir.Write("none.p56", enc::EncodePicture({}));
    const std::string missing = Dir.Join("missing.p56");
    struct Case {
        bool View;
        std::string File;
        bool Standalone;
        std::string Caption;
        std::string Error;      // "" for none
        std::string HintStarts; // "" for no hint
        std::string HintHas;
    };
    const std::string unchecked = "\"As Standalone File\" is unchecked; check it";
    const std::string checked = "\"As Standalone File\" is checked; uncheck it";
    const std::string outOfRange = "Scrollbar property out of range.";
    const Case cases[] = {
        {true, hero, false, "Pixmoor: hero.v56", "", "", ""},
        {true, empty, false, "Pixmoor: empty.v56", outOfRange,
         "Read without a standalone prefix, this view has no loops.", unchecked},
        {true, emptyPrefixed, true, "Pixmoor: prefixed.v56", outOfRange,
         "Read with the standalone prefix, this view has no loops.", checked},
        {false, two, false, "Pixmoor: two.p56", "", "", ""},
        {false, none, false, "Pixmoor: none.p56", outOfRange,
         "Read without a standalone prefix, this picture has no cells.", unchecked},
        {false, missing, false, "Pixmoor: none.p56", "File not found.", "", ""},
        {true, hero, true, "Pixmoor: hero.v56", "", "", ""}, // a wrong prefix: some other error
    };
    for (const Case& c : cases) {
        chk_AsStandalone().SetChecked(c.Standalone);
        if (c.View)
            LoadView(c.File);
        else
            LoadPicture(c.File);
        SCOPED_TRACE(c.File + (c.Standalone ? " standalone" : ""));
        if (c.File == hero && c.Standalone) {
            ASSERT_EQ(Errors.size(), 1u);
            EXPECT_EQ(Errors[0].FileName, hero);
            Errors.clear();
            EXPECT_EQ(Form->Caption(), c.Caption);
            continue;
        }
        EXPECT_EQ(Form->Caption(), c.Caption);
        if (c.Error.empty()) {
            EXPECT_TRUE(Errors.empty());
            continue;
        }
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_EQ(Errors[0].Text, c.Error);
        EXPECT_EQ(Errors[0].FileName, c.File);
        EXPECT_EQ(Errors[0].Detail.rfind(c.HintStarts, 0), 0u) << Errors[0].Detail;
        EXPECT_NE(Errors[0].Detail.find(c.HintHas), std::string::npos) << Errors[0].Detail;
        Errors.clear();
    }
    LoadPalette(Dir.Join("missing.pal"));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Text, "File not found.");
    EXPECT_EQ(Errors[0].FileName, Dir.Join("missing.pal"));
    EXPECT_EQ(Errors[0].Detail, "");
    Errors.clear();

    // Files with the prefix, read without it.
    chk_AsStandalone().SetChecked(false);
    const std::string prefixedHero =
        Dir.Write("prefixed-hero.v56", enc::StandaloneView(enc::EncodeView(HeroView())));
    const std::string prefixedTwo =
        Dir.Write("prefixed-two.p56", enc::StandalonePicture(enc::EncodePicture(TwoCellPicture())));
    LoadView(prefixedHero);
    LoadPicture(prefixedTwo);
    ASSERT_EQ(Errors.size(), 2u);
    for (const forms::TErrorBox& box : Errors)
        EXPECT_EQ(box.Detail,
                  "This file seems to carry the standalone prefix: check As Standalone File.")
            << box.FileName << ": " << box.Text;
    Errors.clear();
}
