// What the window offers beyond its controls: zoom, checkerboard, the pixel under the cursor,
// animation, copy and export, keys; each through real widgets and grabbed pixels.

#include "ViewerFixture.h"
#include "exporting/Staging.h"
#include "forms/Timer.h"
#include "rtl/Path.h"
#include "viewer/CellWindow.h"
#include "viewer/Commands.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::CountingCell;

namespace {

res::TPalette DistinctPalette() {
    res::TPalette palette{};
    const auto colours = DistinctColours();
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {0, colours[i].Red, colours[i].Green, colours[i].Blue};
    return palette;
}

} // namespace

class TImageCommandsTest : public TViewerTest {
  protected:
    void SetUp() override {
        TViewerTest::SetUp();
        auto timer = std::make_unique<TTestTimer>(App);
        Timer = timer.get();
        Form->ReplaceAnimationTimer(std::move(timer));
    }

    viewer::TWindowCommands& Commands() { return Form->Commands(); }
    // The cell's indexes repeated zoom times in both directions.
    static int IndexAt(const enc::TCellSpec& cell, int x, int y, int zoom) {
        return cell.Pixels[std::size_t(y / zoom) * cell.Width + std::size_t(x / zoom)];
    }

    TTestTimer* Timer = nullptr;
};

// Image1 at zoom z shows pixel (x, y) of the cell at every point (x * z .. , y * z ..), from the
// top-left corner, cut at the control's edge, the window's background beyond the cell. The keys
// step the zoom within 1..16; the zoom stays from cell to cell and file to file.
TEST_F(TImageCommandsTest, ZoomRepeatsEachPixelAndClips) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    const QRgb background = Form->Window()->palette().color(QPalette::Window).rgb();
    struct Case {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        int Zoom;
    };
    const Case cases[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 2}, {Qt::Key_Plus, Qt::ControlModifier, 3},
        {Qt::Key_9, Qt::ControlModifier, 6}, // 641 / 100 and 481 / 70: 6 fits
        {Qt::Key_Minus, Qt::ControlModifier, 5}, {Qt::Key_0, Qt::ControlModifier, 1},
        {Qt::Key_Minus, Qt::ControlModifier, 1},
    };
    for (const Case& c : cases) {
        Press(c.Key, c.Modifiers);
        ASSERT_EQ(Image1().Zoom(), c.Zoom);
    }
    for (int i = 0; i < 20; ++i)
        Commands().ZoomIn.Execute();
    EXPECT_EQ(Image1().Zoom(), 16);
    Image1().SetZoom(8);
    const enc::TCellSpec& cell = view.Loops[0].Cells[0];
    QImage screen = ScreenOfImage1();
    ASSERT_EQ(screen.size(), QSize(641, 481));
    for (int y = 0; y < 481; y += 3)
        for (int x = 0; x < 641; x += 5)
            ASSERT_EQ(screen.pixel(x, y), ColourOf(IndexAt(cell, x, y, 8))) << x << "," << y;
    EXPECT_EQ(screen.pixel(640, 480), ColourOf(IndexAt(cell, 640, 480, 8)));

    StepRight(sbrCells()); // a 3 x 2 cell at zoom 8: 24 x 16, background around it
    const enc::TCellSpec& small = view.Loops[0].Cells[1];
    screen = ScreenOfImage1();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const QRgb expected = x < 24 && y < 16 ? ColourOf(IndexAt(small, x, y, 8)) : background;
            ASSERT_EQ(screen.pixel(x, y), expected) << x << "," << y;
        }
    LoadView(Dir.Write("again.v56", enc::EncodeView(view)));
    EXPECT_EQ(Image1().Zoom(), 8);
}

// Ctrl with the wheel over the image zooms a step a notch; the wheel alone does not.
TEST_F(TImageCommandsTest, CtrlWheelZooms) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    QWidget* image = Image1().Widget();
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(10, 10), image->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(image, &event);
    };
    wheel(120, Qt::ControlModifier);
    wheel(240, Qt::ControlModifier);
    EXPECT_EQ(Image1().Zoom(), 4);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(Image1().Zoom(), 4);
    wheel(-60, Qt::ControlModifier); // half a notch: not yet
    EXPECT_EQ(Image1().Zoom(), 4);
    wheel(-60, Qt::ControlModifier);
    EXPECT_EQ(Image1().Zoom(), 3);
}

// T puts a checkerboard behind the cell's transparent colour and nowhere else; off again, the
// picture is the bitmap's. Each cell keys its own transparent colour.
TEST_F(TImageCommandsTest, CheckerboardOnlyBehindTransparentPixels) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    StepRight(sbrCells());
    StepRight(sbrCells()); // the 7 x 5 cell, transparent colour 9
    const QImage plain = ScreenOfImage1();
    Image1().SetZoom(2);
    Press(Qt::Key_T);
    EXPECT_TRUE(Commands().Checkerboard.Checked());
    const enc::TCellSpec& cell = view.Loops[0].Cells[2];
    QImage screen = ScreenOfImage1();
    int checkered = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 14; ++x) {
            const int index = IndexAt(cell, x, y, 2);
            if (index != 9) {
                ASSERT_EQ(screen.pixel(x, y), ColourOf(index)) << x << "," << y;
                continue;
            }
            const bool dark = ((x / 8) + (y / 8)) % 2 == 1;
            EXPECT_EQ(screen.pixel(x, y),
                      dark ? forms::TImage::kCheckerDark : forms::TImage::kCheckerLight);
            ++checkered;
        }
    EXPECT_EQ(checkered, 4); // index 9 is one pixel of the cell: 2 x 2 on screen
    // Cell 0 keys its own colour, 5 (pixel 4 of row 0): under it the checkerboard's dark square.
    StepLeft(sbrCells());
    StepLeft(sbrCells());
    screen = ScreenOfImage1();
    EXPECT_EQ(screen.pixel(8, 0), forms::TImage::kCheckerDark);
    EXPECT_EQ(screen.pixel(9, 1), forms::TImage::kCheckerDark);
    EXPECT_EQ(screen.pixel(7, 0), ColourOf(4));
    EXPECT_EQ(screen.pixel(16, 0), ColourOf(9));
    Press(Qt::Key_T);
    Image1().SetZoom(1);
    StepRight(sbrCells());
    StepRight(sbrCells());
    EXPECT_EQ(ScreenOfImage1(), plain);
}

// Hovering shows x, y, the index and its colour of the pixel under the cursor, at any zoom;
// outside the cell no tooltip.
TEST_F(TImageCommandsTest, TooltipNamesThePixelUnderTheCursor) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    QWidget* image = Image1().Widget();
    auto tooltipAt = [&](int x, int y) {
        QHelpEvent event(QEvent::ToolTip, QPoint(x, y), image->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(image, &event);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    struct Case {
        int Zoom, X, Y;
        std::string Text;
    };
    const Case cases[] = {
        {1, 100, 5, ""}, // right of the cell: no tooltip (first, as a shown one fades slowly)
        {1, 0, 0, "x 0, y 0: index 1, RGB (1, 254, 7)"},
        {1, 99, 69, "x 99, y 69: index 88, RGB (88, 167, 104)"},
        {4, 13, 9, "x 3, y 2: index 204, RGB (204, 51, 148)"},
        {16, 640, 480, "x 40, y 30: index 225, RGB (225, 30, 39)"},
    };
    for (const Case& c : cases) {
        Image1().SetZoom(c.Zoom);
        EXPECT_EQ(tooltipAt(c.X, c.Y), c.Text) << c.Zoom << ": " << c.X << "," << c.Y;
    }
    QToolTip::hideText();
}

// P plays the loop by stepping the cell bar at 10 frames a second, wrapping to the first cell;
// the labels follow. A user's bar move, a load or P again stops it; a picture plays all its cells.
TEST_F(TImageCommandsTest, AnimationStepsTheCellBar) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    Press(Qt::Key_P);
    ASSERT_TRUE(Form->Animating());
    EXPECT_TRUE(Commands().Play.Checked());
    EXPECT_EQ(Timer->Interval(), 100);
    std::vector<std::string> widths;
    for (int i = 0; i < 4; ++i) {
        Timer->Tick();
        widths.push_back(Label("lbl_cl_Width"));
        EXPECT_EQ(Label("lbl_li_curcell"), std::to_string((i + 1) % 3));
    }
    EXPECT_EQ(widths, (std::vector<std::string>{"3", "7", "100", "3"}));
    EXPECT_TRUE(
        ShowsAtTopLeft(ScreenOfImage1(), Expected(view.Loops[0].Cells[1], DistinctPalette())));

    Commands().Speeds[3]->Execute(); // 20 frames a second
    EXPECT_EQ(Timer->Interval(), 50);
    StepRight(sbrCells()); // the user moves the bar: stop
    EXPECT_FALSE(Form->Animating());
    EXPECT_FALSE(Commands().Play.Checked());
    EXPECT_EQ(Label("lbl_li_curcell"), "2");
    Timer->Tick(); // a tick already under way changes nothing
    EXPECT_EQ(Label("lbl_li_curcell"), "2");

    Press(Qt::Key_P);
    EXPECT_TRUE(Form->Animating());
    Press(Qt::Key_P);
    EXPECT_FALSE(Form->Animating());

    Commands().Play.Execute();
    LoadPicture(Dir.Write("p.p56", [] {
        enc::TPictureSpec p;
        p.Cells = {CountingCell(1, 1), CountingCell(2, 1)};
        return enc::EncodePicture(p);
    }()));
    EXPECT_FALSE(Form->Animating()); // a load stops it
    Commands().Play.Execute();
    Timer->Tick();
    EXPECT_EQ(Label("lbl_cl_Width"), "2");
    Timer->Tick();
    EXPECT_EQ(Label("lbl_cl_Width"), "1");
    EXPECT_TRUE(TakeErrors().empty());
}

// Copy Cell puts the cell on the clipboard at the zoom, in the palette's colours; with the
// checkerboard on, its transparent colour is see-through.
TEST_F(TImageCommandsTest, CopyCellToTheClipboard) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    StepRight(sbrCells()); // 3 x 2, transparent colour 2
    const enc::TCellSpec& cell = view.Loops[0].Cells[1];
    for (const bool checker : {false, true}) {
        Image1().SetZoom(3);
        Image1().SetCheckerboard(checker);
        QApplication::clipboard()->clear();
        Press(Qt::Key_C, Qt::ControlModifier);
        const QImage copied = QApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), QSize(9, 6)) << checker;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) {
                const int index = IndexAt(cell, x, y, 3);
                const QRgb expected = checker && index == 2 ? qRgba(0, 0, 0, 0) : ColourOf(index);
                EXPECT_EQ(copied.pixel(x, y), expected) << checker << " " << x << "," << y;
            }
    }
}

// Copy Cell copies the whole cell, also where Image1 shows only its top-left part, at the zoom;
// above the cell limit at that zoom it is refused with the size it would have had.
TEST_F(TImageCommandsTest, CopyCellCopiesTheWholeCell) {
    const struct {
        std::uint16_t Width, Height;
        int Zoom;
    } cases[] = {{1000, 300, 1}, {40000, 2, 1}, {1000, 300, 2}, {700, 10, 3}};
    for (const auto& c : cases) {
        enc::TViewSpec v;
        v.Loops = {{0, 0, {CountingCell(c.Width, c.Height)}}};
        v.Palette = enc::PaletteBlock(0, DistinctColours());
        LoadView(Dir.Write("wide.v56", enc::EncodeView(v)));
        Image1().SetZoom(c.Zoom);
        QApplication::clipboard()->clear();
        Press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(TakeErrors().empty());
        const QImage copied = QApplication::clipboard()->image();
        ASSERT_EQ(copied.size(), QSize(c.Width * c.Zoom, c.Height * c.Zoom)) << c.Width;
        const enc::TCellSpec& cell = v.Loops[0].Cells[0];
        for (const QPoint at : {QPoint(0, 0), QPoint(copied.width() - 1, copied.height() - 1),
                                QPoint(700 * c.Zoom, c.Height * c.Zoom / 2)}) {
            if (!copied.rect().contains(at)) continue;
            EXPECT_EQ(copied.pixel(at), ColourOf(IndexAt(cell, at.x(), at.y(), c.Zoom)))
                << c.Width << " at " << at.x() << "," << at.y();
        }
    }
    State.MaxCellPixels = 1000 * 300 * 4 - 1;
    LoadView(Dir.Write("limit.v56", [] {
        enc::TViewSpec v;
        v.Loops = {{0, 0, {CountingCell(1000, 300)}}};
        return enc::EncodeView(v);
    }()));
    Image1().SetZoom(2);
    QApplication::clipboard()->clear();
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Cell too large to copy (2000 \u00d7 600)"});
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
}

// The three exports write through the exporter's writers, byte for byte what pixmoor-export
// writes with the same settings: the bars' loop and cell, the zoom as --scale, the checkerboard
// as --transparent, the animation's speed as --delay.
TEST_F(TImageCommandsTest, ExportsMatchTheExporter) {
    const std::string file = Dir.Write("shifted.v56", enc::EncodeView(ShiftedView()));
    LoadView(file);
    StepRight(sbrCells());
    Image1().SetZoom(3);
    Image1().SetCheckerboard(true);
    Commands().Speeds[1]->Execute(); // 5 frames a second: 200 ms
    std::deque<std::string> names;
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog&) {
        std::optional<std::string> name = names.front();
        names.pop_front();
        return name;
    };
    struct Case {
        forms::TAction* Action;
        std::string Window, Exporter, Flags;
    };
    const Case cases[] = {
        {&Commands().ExportCell, "w.png", "e.png", "--loop 0 --cell 1 --scale 3 --transparent -o"},
        {&Commands().ExportCell, "w.bmp", "e.bmp", "--loop 0 --cell 1 -o"},
        {&Commands().ExportLoop, "w.gif", "e.gif",
         "--loop 0 --scale 3 --transparent --delay 200 -o"},
        {&Commands().ExportSheet, "w-sheet.png", "e-sheet.png",
         "--scale 3 --transparent --delay 200 --sheet"},
    };
    for (const Case& c : cases) {
        names.push_back(Dir.Join(c.Window));
        c.Action->Execute();
        EXPECT_TRUE(TakeErrors().empty()) << c.Window;
        const TRunResult run = RunExporter(c.Flags + " " + Dir.Join(c.Exporter) + " " + file);
        ASSERT_EQ(run.Status, 0) << run.Out;
        const enc::TBytes written = testing_support::ReadAll(Dir.Join(c.Window));
        EXPECT_FALSE(written.empty()) << c.Window;
        EXPECT_EQ(written, testing_support::ReadAll(Dir.Join(c.Exporter))) << c.Window;
    }
    // The sheet's JSON names its own image (twice: its own key and the sprite tools' "meta");
    // otherwise the same, the frames' durations the animation's speed.
    std::string json = testing_support::ReadAllText(Dir.Join("w-sheet.json"));
    const std::string exporterJson = testing_support::ReadAllText(Dir.Join("e-sheet.json"));
    for (int i = 0; i < 2; ++i)
        json.replace(json.find("w-sheet.png"), 11, "e-sheet.png");
    EXPECT_EQ(json, exporterJson);

    // A cancelled dialog writes nothing; an output that cannot be written names its file.
    names.push_back(Dir.Join("missing-folder/x.png"));
    Commands().ExportCell.Execute();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].FileName, Dir.Join("missing-folder/x.png"));
    Errors.clear();
}

// Each export dialog suggests its own name from the resource, loop, cell and zoom, in the folder
// exported to last (else the resource's); a name typed without an extension gets the dialog's,
// one with an extension of another format is refused in the dialog's words and the dialog comes
// back with the name kept. Every file the export will write that exists, the sheet's JSON too,
// is asked about first, and No brings the dialog back with the name kept; after a write the
// window says where it went. With nothing loaded the exports and Copy Cell are disabled.
TEST_F(TImageCommandsTest, ExportsSuggestTheirNamesAndAskBeforeReplacing) {
    const std::vector<forms::TAction*> needData{&Commands().CopyCell, &Commands().ExportCell,
                                                &Commands().ExportLoop, &Commands().ExportSheet};
    for (forms::TAction* a : needData)
        EXPECT_FALSE(a->Enabled()) << a->Caption();
    std::vector<std::string> suggested;
    // A name typed; nothing: the name shown accepted; kCancel: the dialog cancelled.
    const std::string kCancel = "<cancel>";
    std::deque<std::optional<std::string>> answers;
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) -> std::optional<std::string> {
        suggested.push_back(dialog.FileName);
        EXPECT_FALSE(answers.empty()) << "the dialog ran once more than expected";
        if (answers.empty()) return std::nullopt;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (answer == kCancel) return std::nullopt;
        return answer ? answer : std::optional(dialog.FileName);
    };
    std::vector<std::string> questions;
    bool replace = false;
    App.AskHook = [&](const std::string& question) {
        questions.push_back(question);
        return replace;
    };
    std::vector<std::string> notices;
    App.NoticeHook = [&](const std::string& text) { notices.push_back(text); };
    Commands().ExportCell.Execute();
    EXPECT_TRUE(suggested.empty()) << "a dialog ran with nothing loaded";

    const std::string file = Dir.Write("walker.v56", enc::EncodeView(ShiftedView()));
    LoadView(file);
    for (forms::TAction* a : needData)
        EXPECT_TRUE(a->Enabled()) << a->Caption();
    StepRight(sbrCells());
    const std::string out = Dir.Join("out");
    std::filesystem::create_directory(out);
    answers = {out + "/cell.png", std::nullopt, std::nullopt, std::nullopt};
    Commands().ExportCell.Execute(); // to another folder
    Commands().ExportLoop.Execute();
    Image1().SetZoom(2);
    Commands().ExportSheet.Execute();
    Commands().ExportCell.Execute();
    EXPECT_EQ(suggested, (std::vector<std::string>{
                             Dir.Join("walker-loop0-cell1.png"), out + "/walker-loop0.gif",
                             out + "/walker-sheet-x2.png", out + "/walker-loop0-cell1-x2.png"}));
    EXPECT_EQ(
        notices,
        (std::vector<std::string>{
            "Exported to " + out + "/cell.png", "Exported to " + out + "/walker-loop0.gif",
            "Exported to " + out + "/walker-sheet-x2.png and " + out + "/walker-sheet-x2.json",
            "Exported to " + out + "/walker-loop0-cell1-x2.png"}));
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(TakeErrors().empty());
    const std::string gif = out + "/walker-loop0.gif";
    EXPECT_EQ(testing_support::ReadAllText(gif).substr(0, 3), "GIF");

    // Names typed in the dialogs.
    const enc::TBytes gifBefore = testing_support::ReadAll(gif);
    suggested.clear();
    notices.clear();
    answers = {out + "/walker-loop0.png", kCancel};
    Commands().ExportLoop.Execute(); // a PNG name in the GIF dialog: refused, the dialog again
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"This dialog writes GIF files: use .gif."});
    EXPECT_EQ(suggested,
              (std::vector<std::string>{out + "/walker-loop0-x2.gif", out + "/walker-loop0.png"}));
    EXPECT_FALSE(std::filesystem::exists(out + "/walker-loop0.png"));
    answers = {out + "/plain"};
    Commands().ExportLoop.Execute(); // no extension: the dialog's
    EXPECT_TRUE(std::filesystem::exists(out + "/plain.gif"));
    suggested.clear();
    answers = {out + "/anim.gif", out + "/cell2.png"};
    Commands().ExportCell.Execute(); // a GIF name in the cell dialog: refused, then a PNG name
    EXPECT_EQ(TakeErrors(),
              std::vector<std::string>{"This dialog writes BMP or PNG files: use .bmp or .png."});
    EXPECT_EQ(suggested.back(), out + "/anim.gif");
    EXPECT_FALSE(std::filesystem::exists(out + "/anim.gif"));
    EXPECT_TRUE(std::filesystem::exists(out + "/cell2.png"));
    EXPECT_EQ(notices.size(), 2u);

    // Replacing: the sheet's JSON alone exists, and is asked about; No keeps both untouched and
    // brings the dialog back with the name.
    const std::string sheet = out + "/s.png";
    const std::string mine = "{\"mine\": true}";
    const std::string json = Dir.Write("out/s.json", enc::TBytes(mine.begin(), mine.end()));
    notices.clear();
    suggested.clear();
    answers = {sheet, kCancel};
    Commands().ExportSheet.Execute();
    EXPECT_EQ(questions, std::vector<std::string>{json + " already exists.\nReplace it?"});
    EXPECT_EQ(suggested.back(), sheet);
    EXPECT_FALSE(std::filesystem::exists(sheet));
    EXPECT_EQ(testing_support::ReadAllText(json), mine);
    replace = true;
    answers = {sheet, gif};
    Commands().ExportSheet.Execute();
    EXPECT_TRUE(std::filesystem::exists(sheet));
    EXPECT_NE(testing_support::ReadAllText(json), mine);
    Commands().ExportLoop.Execute();
    EXPECT_EQ(questions.back(), gif + " already exists.\nReplace it?");
    EXPECT_NE(testing_support::ReadAll(gif), gifBefore); // now at zoom 2
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_TRUE(TakeErrors().empty());
}

// A name typed in a folder that is not there is refused as the exporter refuses it, naming the
// file, and no folder is made.
TEST_F(TImageCommandsTest, ExportIntoAMissingFolderSaysSo) {
    LoadView(Dir.Write("walker.v56", enc::EncodeView(ShiftedView())));
    const std::string name = Dir.Join("nodir/sub/x.png");
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog&) { return std::optional(name); };
    App.NoticeHook = [](const std::string& text) { ADD_FAILURE() << text; };
    Commands().ExportCell.Execute();
    Commands().Exports.WaitForAll();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].FileName, name);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"The folder to write it in does not exist."});
    EXPECT_FALSE(std::filesystem::exists(Dir.Join("nodir")));
}

// The hidden staging folder of a window killed mid-export goes when the next export meets it;
// that of a window still running stays.
TEST_F(TImageCommandsTest, LeftoverStagingFolderRemoved) {
    LoadView(Dir.Write("walker.v56", enc::EncodeView(ShiftedView())));
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string left = Dir.Join(exporting::HiddenPrefix(ended) + "Ab12Cd");
    const std::string running = Dir.Join(exporting::HiddenPrefix() + "Ef34Gh");
    for (const std::string& folder : {left, running})
        std::filesystem::create_directory(folder);
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        return std::optional(dialog.FileName);
    };
    App.NoticeHook = [](const std::string&) {};
    Commands().ExportCell.Execute();
    Commands().Exports.WaitForAll();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(running));
    EXPECT_TRUE(TakeErrors().empty());
}

// An export larger than the cell limit at the zoom shown is refused before its dialog opens, in
// the window's words: the zoom to lower it to (none when it does not fit even at zoom 1). At that
// zoom the dialog opens and the export is written.
TEST_F(TImageCommandsTest, ExportsTooLargeAtTheZoomAreRefusedFirst) {
    enc::TViewSpec view; // one row of a 10 x 10 and a 20 x 5 cell: 200 pixels, a 31 x 10 sheet
    view.Loops = {{0, 0, {CountingCell(10, 10), CountingCell(20, 5)}}};
    const std::string file = Dir.Write("big.v56", enc::EncodeView(view));
    int dialogs = 0;
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        ++dialogs;
        return std::optional(dialog.FileName);
    };
    App.NoticeHook = [](const std::string&) {};
    struct Case {
        forms::TAction* Action;
        std::uint64_t Limit;
        int Zoom;
        std::string Refusal;
        int Fitting;
    };
    const Case cases[] = {
        {&Commands().ExportCell, 1000, 4,
         "Cell too large to export at zoom 4 (40 \u00d7 40): more than the limit of 1000 pixels; "
         "lower the zoom to 3 or less.",
         3},
        {&Commands().ExportLoop, 1000, 3,
         "Animation too large to export at zoom 3 (1800 pixels in all): more than the limit of "
         "1000 pixels; lower the zoom to 2 or less.",
         2},
        {&Commands().ExportSheet, 1000, 2,
         "Sheet too large to export at zoom 2 (61 \u00d7 20): more than the limit of 1000 "
         "pixels; lower the zoom to 1 or less.",
         1},
        {&Commands().ExportSheet, 300, 2,
         "Sheet too large to export at zoom 2 (61 \u00d7 20): more than the limit of 300 pixels, "
         "also at zoom 1.",
         0},
    };
    for (const Case& c : cases) {
        State.MaxCellPixels = c.Limit;
        LoadView(file);
        Image1().SetZoom(c.Zoom);
        dialogs = 0;
        c.Action->Execute();
        EXPECT_EQ(dialogs, 0) << c.Refusal;
        ASSERT_EQ(Errors.size(), 1u) << c.Refusal;
        EXPECT_EQ(Errors[0].Text, c.Refusal);
        EXPECT_EQ(Errors[0].FileName, file);
        Errors.clear();
        if (c.Fitting == 0) continue;
        Image1().SetZoom(c.Fitting);
        c.Action->Execute();
        EXPECT_EQ(dialogs, 1) << c.Refusal;
        EXPECT_TRUE(TakeErrors().empty()) << c.Refusal;
    }
}

// An export runs off the window's thread and writes the same bytes (see ExportsMatchTheExporter);
// cancelled, it leaves nothing under the final name and, once its thread has ended, nothing
// hidden either. A finished export leaves nothing hidden beside its files.
TEST_F(TImageCommandsTest, CancelledExportLeavesNothing) {
    LoadView(Dir.Write("walker.v56", enc::EncodeView(ShiftedView())));
    std::vector<std::string> notices;
    App.NoticeHook = [&](const std::string& text) { notices.push_back(text); };
    const std::string out = Dir.Join("out");
    std::filesystem::create_directory(out);
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        return std::optional(out + "/" + rtl::ExtractFileName(dialog.FileName));
    };
    auto folderHolds = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    Commands().Exports.StartedHook = [](const std::function<void()>& cancel) { cancel(); };
    for (forms::TAction* action :
         {&Commands().ExportCell, &Commands().ExportLoop, &Commands().ExportSheet}) {
        action->Execute();
        Commands().Exports.WaitForAll();
        EXPECT_EQ(folderHolds(), std::vector<std::string>{}) << action->Caption();
    }
    EXPECT_TRUE(notices.empty());
    Commands().Exports.StartedHook = nullptr;
    Commands().ExportSheet.Execute();
    EXPECT_EQ(folderHolds(), (std::vector<std::string>{"walker-sheet.json", "walker-sheet.png"}));
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_TRUE(TakeErrors().empty());
}

// A cell whose data ends early, or a palette, is exported as the exporter writes it, and the
// notice of where it went says what the data lacked, as the exporter's warnings do.
TEST_F(TImageCommandsTest, ExportOfACutCellOrPaletteSaysSo) {
    enc::TViewSpec view;
    view.Loops = {{0, 0, {testing_support::CountingCell(4, 4)}}};
    enc::TBytes bytes = enc::EncodeView(view);
    const auto at = static_cast<std::uint32_t>(bytes.size() - 10); // 10 of its 16 pixels
    for (std::size_t i = 0; i < 4; ++i)
        bytes[18 + 16 + 24 + i] = static_cast<std::uint8_t>(at >> 8 * i);
    // A palette file that declares 16 colours and holds 10 and a half: the colours in force lack
    // six, as the exporter's warning says.
    enc::TBytes pal = enc::EncodePalFile(0, testing_support::DistinctColours(), false, 0, 16);
    pal.resize(37 + 4 * 10 + 2);
    const std::string cutPal = Dir.Write("cut.pal", pal);
    LoadPalette(cutPal);
    LoadView(Dir.Write("cut.v56", bytes));
    std::vector<std::string> notices;
    App.NoticeHook = [&](const std::string& text) { notices.push_back(text); };
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        return std::optional(dialog.FileName);
    };
    Commands().ExportCell.Execute();
    Commands().Exports.WaitForAll();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("warning: loop 0, cell 0: the data ends early, 6 of 16 pixels "
                              "missing (index 0)"),
              std::string::npos)
        << notices[0];
    EXPECT_NE(notices[0].find("\n" + cutPal +
                              ": warning: the palette ends early, 6 of 16 colours missing (left "
                              "as they were)"),
              std::string::npos)
        << notices[0];
    EXPECT_TRUE(TakeErrors().empty());
}

// Keys on a focused scroll bar: Left and Up back, Right and Down forward; the focused bar shows a
// focus mark. Enter on a focused button presses it as Space does.
TEST_F(TImageCommandsTest, KeyboardOnBarsAndButtons) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    forms::TScrollBar& bar = sbrCells();
    Activate();
    const QImage unfocused = bar.Widget()->grab().toImage();
    bar.Widget()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar.Widget()->hasFocus());
    EXPECT_NE(bar.Widget()->grab().toImage(), unfocused) << "no focus mark";
    struct Step {
        Qt::Key Key;
        int Position;
    };
    const Step steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
                          {Qt::Key_Left, 1},  {Qt::Key_Up, 0},   {Qt::Key_Up, 0}};
    for (const Step& step : steps) {
        Press(step.Key);
        EXPECT_EQ(bar.Position(), step.Position) << step.Key;
        EXPECT_EQ(Label("lbl_li_curcell"), std::to_string(step.Position));
    }
    Button("Button2").Widget()->setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        Answer(std::nullopt); // the dialog runs and is cancelled
        Press(key);
        EXPECT_TRUE(Answers.empty()) << key << " did not press the button";
        Answers.clear();
    }
}

// The exports run from the keyboard, in the main window and in the cell window; the menu key and
// Shift+F10 open Image1's context menu wherever the focus is; Page Up and Page Down on a focused
// scroll bar page that bar, not the walk through the folder.
TEST_F(TImageCommandsTest, ExportsAndTheImageMenuFromTheKeyboard) {
    const std::string file = Dir.Write("a.v56", enc::EncodeView(ShiftedView()));
    Dir.Write("b.v56", enc::EncodeView(ShiftedView()));
    LoadView(file);
    std::vector<std::string> titles;
    Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        titles.push_back(dialog.Title);
        return std::nullopt;
    };
    const std::vector<std::string> exports{"Export Cell", "Export Loop as GIF", "Export Sheet"};
    auto pressExportKeys = [&] {
        Press(Qt::Key_E, Qt::ControlModifier);
        Press(Qt::Key_G, Qt::ControlModifier);
        Press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    };
    pressExportKeys();
    EXPECT_EQ(titles, exports);
    titles.clear();
    viewer::TCellWindow& cells = Form->OpenCellWindow();
    QWidget* cellWindow = cells.Window();
    cellWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cellWindow, 5000))
        << "the cell window did not become active within 5 seconds";
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_E, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_G, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier}})
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : cellWindow, key,
                        modifiers);
    EXPECT_EQ(titles, exports);
    cellWindow->close();

    QMenu* menu = Commands().ImageMenu.Menu();
    for (const char* focused : {"Button1", "sbrLoops"}) {
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
              std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            Activate();
            QWidget* widget = Form->FindControl(focused)->Widget();
            widget->setFocus(Qt::TabFocusReason);
            // Some platforms send the menu key's context menu to the focused widget first.
            QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                           widget->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(widget, &keyboardMenu);
            EXPECT_FALSE(keyboardMenu.isAccepted()) << focused << " took the menu key";
            Press(key, modifiers);
            EXPECT_TRUE(menu->isVisible()) << focused << " " << key;
            menu->hide();
        }
    }

    forms::TScrollBar& bar = sbrCells();
    Activate();
    bar.Widget()->setFocus(Qt::TabFocusReason);
    const struct {
        Qt::Key Key;
        int Position;
    } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},
                 {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
    for (const auto& step : steps) {
        Press(step.Key);
        EXPECT_EQ(bar.Position(), step.Position) << step.Key;
        EXPECT_EQ(Form->FileName(), "a.v56") << "the walk moved";
    }
    Button("Button2").Widget()->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_PageDown); // elsewhere: the next file
    EXPECT_EQ(Form->FileName(), "b.v56");
    EXPECT_TRUE(TakeErrors().empty());
}

// The "Exported to ..." notice over the cell lets a right click through: the cell's menu opens.
TEST_F(TImageCommandsTest, NoticeLetsTheRightClickThrough) {
    LoadView(Dir.Write("walker.v56", enc::EncodeView(ShiftedView())));
    Activate();
    App.Notice(Image1().Widget(), "Exported to somewhere");
    QLabel* notice = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* label = qobject_cast<QLabel*>(w); label && label->isVisible())
            if (label->text() == "Exported to somewhere") notice = label;
    ASSERT_NE(notice, nullptr) << "no notice shown";
    QTest::mouseClick(notice, Qt::RightButton, Qt::NoModifier, QPoint(4, 4));
    QMenu* menu = Commands().ImageMenu.Menu();
    EXPECT_TRUE(menu->isVisible()) << "the right click on the notice opened no menu";
    menu->hide();
}

// At any screen scale the window scales as a whole, and every screen pixel of the image shows one
// cell pixel's colour, never a blend: screen pixel x shows cell column x / (zoom * scale). ctest
// runs this also with QT_SCALE_FACTOR 1.5 and 2.
TEST_F(TImageCommandsTest, HighDpiKeepsCellPixelsSharp) {
    const qreal scale = Form->Window()->devicePixelRatioF();
    if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
        ASSERT_DOUBLE_EQ(scale, std::stod(factor));
    }
    EXPECT_EQ(Form->Window()->size(), QSize(911 - 16, 595 - 38));
    const QPixmap window = Form->Window()->grab();
    EXPECT_EQ(window.size(), (QSizeF(911 - 16, 595 - 38) * scale).toSize());
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    const enc::TCellSpec& cell = view.Loops[0].Cells[0];
    for (const int zoom : {1, 2, 3}) {
        Image1().SetZoom(zoom);
        const QImage screen =
            Image1().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), (QSizeF(641, 481) * scale).toSize());
        const qreal step = zoom * scale;
        const int width = static_cast<int>(std::ceil(cell.Width * step));
        const int height = static_cast<int>(std::ceil(cell.Height * step));
        for (int y = 0; y < std::min(height, screen.height()); ++y)
            for (int x = 0; x < std::min(width, screen.width()); ++x) {
                const int index =
                    cell.Pixels[std::size_t(y / step) * cell.Width + std::size_t(x / step)];
                ASSERT_EQ(screen.pixel(x, y), ColourOf(index))
                    << "scale " << scale << ", zoom " << zoom << ": " << x << "," << y;
            }
    }
}
