// The cell window: it follows the main window and acts through its scroll bars; its canvas fits,
// zooms around a point, pans within limits; its keys, filmstrip, status line and playback, whose
// frames are the exporter's GIF frames. Real widgets, offscreen, grabbed pixels.

#include "viewer/CellWindow.h"

#include "ExportSupport.h"
#include "ViewerFixture.h"
#include "forms/CellCanvas.h"
#include "forms/Filmstrip.h"
#include "forms/Timer.h"
#include "viewer/Commands.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <thread>

using testing_support::CountingCell;

namespace {

// One loop of count cells of width x height, each of its own colours.
enc::TViewSpec LongLoop(int count, std::uint16_t width, std::uint16_t height) {
    enc::TViewSpec v;
    enc::TLoopSpec loop;
    for (int i = 0; i < count; ++i) {
        enc::TCellSpec cell = CountingCell(width, height);
        for (auto& p : cell.Pixels)
            p = static_cast<std::uint8_t>(p + i);
        loop.Cells.push_back(cell);
    }
    v.Loops = {loop};
    v.Palette = enc::PaletteBlock(0, DistinctColours());
    return v;
}

void SendWheel(QWidget* target, QPoint at, int angle, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A decoder for the cell window that holds each cell until the test lets it go, and notes the
// cells asked for and the thread that decoded each. Shared with the window's jobs, which may
// outlive a failed test's body.
class TGatedDecoder {
  public:
    struct TCall {
        std::thread::id Thread;
        int Loop;
        int Cell;
    };

    static viewer::TCellDecoder Of(const std::shared_ptr<TGatedDecoder>& gate) {
        return [gate](const res::TResourceState& state, int loop, int cell) {
            {
                std::unique_lock lock(gate->Mutex);
                gate->Calls.push_back({std::this_thread::get_id(), loop, cell});
                gate->Changed.notify_all();
                gate->Changed.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return gate->Released; });
            }
            return res::DecodeChosenCell(state, loop, cell);
        };
    }

    void Release() {
        {
            const std::lock_guard lock(Mutex);
            Released = true;
        }
        Changed.notify_all();
    }
    // Waits up to 5 seconds for count calls; false if they did not come.
    bool WaitForCalls(std::size_t count) {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, std::chrono::seconds(5),
                                [&] { return Calls.size() >= count; });
    }
    std::vector<TCall> TakeCalls() {
        const std::lock_guard lock(Mutex);
        return std::exchange(Calls, {});
    }

  private:
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TCall> Calls;
    bool Released = false;
};

// Whether image holds the same pixels and colours as expected.
bool SamePixels(const QImage& image, const QImage& expected) {
    if (image.size() != expected.size() || image.colorTable() != expected.colorTable())
        return false;
    for (int y = 0; y < image.height(); ++y)
        if (std::memcmp(image.constScanLine(y), expected.constScanLine(y),
                        static_cast<std::size_t>(image.width())) != 0)
            return false;
    return true;
}

} // namespace

class TCellWindowTest : public TViewerTest {
  protected:
    void SetUp() override {
        TViewerTest::SetUp();
        auto timer = std::make_unique<TTestTimer>(App, &Now);
        Timer = timer.get();
        Form->ReplaceAnimationTimer(std::make_unique<TTestTimer>(App, &Now));
        Window = &Form->OpenCellWindow();
        Window->ReplacePlayClock(std::move(timer), [this] { return Now; });
        Window->Window()->resize(720, 600);
        QApplication::processEvents();
    }

    forms::TCellCanvas& Canvas() const { return Window->Canvas(); }
    QWidget* Viewport() const { return Canvas().Viewport(); }
    QImage ScreenOfCanvas() const {
        return Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Makes the cell window the active one and types key into it.
    void PressInCellWindow(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* w = Window->Window();
        if (QApplication::activeWindow() != w) {
            w->activateWindow();
            if (!QTest::qWaitForWindowActive(w, 5000))
                ADD_FAILURE() << "the cell window did not become active within 5 seconds";
        }
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w,
                        static_cast<Qt::Key>(key), modifiers);
    }
    // The cell pixel shown at viewport point p on screen.
    QRgb ScreenAt(QPoint p) const { return ScreenOfCanvas().pixel(p); }
    // Paints the filmstrip, which asks for the pictures in view, and waits up to 10 seconds for
    // them to arrive.
    void PaintFilmstrip() {
        Window->Filmstrip().Viewport()->grab();
        WaitForFilmstrip();
    }
    // Waits up to 10 seconds for the cells the window decodes for its canvas to arrive.
    void WaitForDecodedCells() {
        QElapsedTimer clock;
        clock.start();
        while (Window->Decoding() && clock.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (Window->Decoding())
            ADD_FAILURE() << "the cells decoded for the canvas did not arrive within 10 seconds";
    }
    void WaitForFilmstrip() {
        QElapsedTimer clock;
        clock.start();
        while (Window->Filmstrip().Making() && clock.elapsed() < 10'000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (Window->Filmstrip().Making())
            ADD_FAILURE() << "the filmstrip's pictures did not arrive within 10 seconds";
    }

    std::int64_t Now = 0;
    TTestTimer* Timer = nullptr;
    viewer::TCellWindow* Window = nullptr;
};

// Every cell the main window shows reaches the cell window; what the cell window selects moves
// the main window's bars as a click does (a user's move stops the main window's animation);
// opening again raises the same window; closing it changes nothing in the main window.
TEST_F(TCellWindowTest, FollowsTheMainWindowBothWays) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("walker.v56", enc::EncodeView(view)));
    EXPECT_EQ(Window->ShownCell(), 0);
    EXPECT_EQ(Canvas().Cell().Pixels.size(), QSize(100, 70));
    const std::string zoom = Canvas().Zoom().Percent();
    EXPECT_EQ(Window->Caption(), "walker.v56 - loop 0, cell 0 - " + zoom);

    StepRight(sbrCells());
    EXPECT_EQ(Window->ShownCell(), 1);
    EXPECT_EQ(Canvas().Cell().Pixels.size(), QSize(3, 2));
    StepRight(sbrLoops());
    EXPECT_EQ(Window->ShownLoop(), 1);
    EXPECT_EQ(Window->ShownCell(), 0);
    EXPECT_EQ(Window->Caption().substr(0, 27), "walker.v56 - loop 1, cell 0");

    // Selecting from the cell window: the bar moves with its scroll event, as a click moves it.
    Form->StartAnimation();
    Window->Commands().NextCell.Execute();
    EXPECT_EQ(sbrCells().Position(), 1);
    EXPECT_EQ(Label("lbl_li_curcell"), "1");
    EXPECT_EQ(Label("lbl_cl_Width"), "4");
    EXPECT_FALSE(Form->Animating());
    Window->Commands().NextCell.Execute(); // round the loop of two
    EXPECT_EQ(sbrCells().Position(), 0);
    Window->Commands().PreviousLoop.Execute();
    EXPECT_EQ(sbrLoops().Position(), 0);
    Window->Commands().LastCell.Execute();
    EXPECT_EQ(sbrCells().Position(), 2);
    EXPECT_EQ(Window->ShownCell(), 2);
    Window->Commands().FirstCell.Execute();
    EXPECT_EQ(sbrCells().Position(), 0);
    Window->Commands().PreviousLoop.Execute(); // held at the first loop
    EXPECT_EQ(sbrLoops().Position(), 0);

    // Ctrl+I in the main window raises the window already open, as large as it was left;
    // closing hides it.
    Window->Window()->resize(500, 450);
    Press(Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(Window->Window()->size(), QSize(500, 450));
    EXPECT_EQ(&Form->OpenCellWindow(), Window);
    EXPECT_TRUE(Window->Visible());
    const std::vector<std::string> labels = CellLabels();
    Window->Window()->close();
    EXPECT_FALSE(Window->Visible());
    EXPECT_EQ(CellLabels(), labels);
    EXPECT_EQ(sbrCells().Position(), 0);

    // Shown again, it shows what the main window showed meanwhile, in the colours shown there.
    // The main window's own animation places the cells by their shifts here too.
    Form->StartAnimation();
    EXPECT_TRUE(Window->Placed());
    Form->StopAnimation();
    StepRight(sbrCells());
    LoadPicture(Dir.Write("tiles.p56", enc::EncodePicture([] {
                              enc::TPictureSpec p;
                              p.Cells = {CountingCell(5, 4), CountingCell(6, 2)};
                              return p;
                          }())));
    StepRight(sbrCells());
    Form->OpenCellWindow();
    EXPECT_TRUE(Window->Visible());
    EXPECT_EQ(Window->Window()->size(), QSize(500, 450));
    WaitForDecodedCells();
    EXPECT_EQ(Window->ShownCell(), 1);
    EXPECT_EQ(Canvas().Cell().Pixels.size(), QSize(6, 2));
    EXPECT_EQ(Canvas().Cell().Pixels.colorTable(), Image1().ShownImage().colorTable());
    EXPECT_EQ(Window->Caption().substr(0, 17), "tiles.p56 - cell ");
    Window->Commands().NextLoop.Execute(); // a picture has no loops to step
    EXPECT_EQ(Window->ShownCell(), 1);
    EXPECT_TRUE(TakeErrors().empty());
}

// The context menu of Image1 and a double click on it open the window too.
TEST_F(TCellWindowTest, OpensFromTheImageMenuAndADoubleClick) {
    Window->Window()->close();
    QStringList captions;
    for (QAction* a : Form->Commands().ImageMenu.Menu()->actions())
        captions << a->text();
    EXPECT_TRUE(captions.contains("Open Cell Window"));
    Form->Commands().OpenCellWindow.Execute();
    EXPECT_TRUE(Window->Visible());
    Window->Window()->close();
    QTest::mouseDClick(Image1().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(Window->Visible());
}

// The window opens at the largest zoom at which the cell fits (whole steps up to 32, halves down
// to 1/16), keeps fitting as it is resized until the user zooms, and 9 fits again.
TEST_F(TCellWindowTest, FitsTheCellUntilTheUserZooms) {
    struct Case {
        std::uint16_t Width, Height;
    };
    const Case cases[] = {{3, 2}, {100, 70}, {640, 30}, {1500, 20}, {30, 3000}, {9000, 2}};
    for (const Case& c : cases) {
        enc::TViewSpec v;
        v.Loops = {{0, 0, {CountingCell(c.Width, c.Height)}}};
        LoadView(Dir.Write("fit.v56", enc::EncodeView(v)));
        const forms::TZoom zoom = Canvas().Zoom();
        const QSize room = Viewport()->size();
        auto fits = [&](forms::TZoom z) {
            return (c.Width * z.Num + z.Den - 1) / z.Den <= room.width() &&
                   (c.Height * z.Num + z.Den - 1) / z.Den <= room.height();
        };
        EXPECT_TRUE(fits(zoom) || zoom == (forms::TZoom{1, 16})) << c.Width << "x" << c.Height;
        if (!(zoom == forms::TZoom{32, 1})) {
            EXPECT_FALSE(fits(zoom.Stepped(1))) << c.Width << "x" << c.Height;
        }
        EXPECT_EQ(Canvas().MaxScroll(), QPoint(0, 0)) << c.Width << "x" << c.Height;
    }
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{1, 16})); // 9000 wide fits at no zoom: the least

    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(100, 70)}}};
    LoadView(Dir.Write("fit.v56", enc::EncodeView(v)));
    Window->Window()->resize(420, 400);
    QApplication::processEvents();
    const forms::TZoom small = Canvas().Zoom();
    Window->Window()->resize(900, 700);
    QApplication::processEvents();
    EXPECT_GT(Canvas().Zoom().Factor(), small.Factor());
    EXPECT_EQ(Window->Caption(), "fit.v56 - loop 0, cell 0 - " + Canvas().Zoom().Percent());
    Window->Commands().ZoomOut.Execute();
    const forms::TZoom chosen = Canvas().Zoom();
    EXPECT_FALSE(Canvas().Fitting());
    Window->Window()->resize(420, 400);
    QApplication::processEvents();
    EXPECT_EQ(Canvas().Zoom(), chosen);
    PressInCellWindow(Qt::Key_9);
    EXPECT_TRUE(Canvas().Fitting());
    EXPECT_EQ(Canvas().Zoom(), small);
    PressInCellWindow(Qt::Key_0);
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{1, 1}));
    PressInCellWindow(Qt::Key_Plus);
    PressInCellWindow(Qt::Key_Equal);
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{3, 1}));
    PressInCellWindow(Qt::Key_Minus);
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{2, 1}));
    EXPECT_EQ(Window->Caption(), "fit.v56 - loop 0, cell 0 - 200%");
    const std::pair<forms::TZoom, std::string> percents[] = {
        {{1, 16}, "6.25%"}, {{1, 8}, "12.5%"}, {{1, 2}, "50%"}, {{32, 1}, "3200%"}};
    for (const auto& [z, text] : percents)
        EXPECT_EQ(z.Percent(), text);
    EXPECT_EQ((forms::TZoom{32, 1}).Stepped(1), (forms::TZoom{32, 1}));
    EXPECT_EQ((forms::TZoom{1, 16}).Stepped(-1), (forms::TZoom{1, 16}));
    EXPECT_EQ((forms::TZoom{1, 2}).Stepped(1), (forms::TZoom{1, 1}));
}

// Ctrl with the wheel zooms around the pointer: the cell pixel under it stays under it, on
// screen too; the plain wheel scrolls.
TEST_F(TCellWindowTest, WheelZoomsAroundThePointer) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    Canvas().SetZoom({10, 1}); // 1000 x 700: larger than the canvas
    const QPoint points[] = {{300, 200}, {123, 77}, {500, 300}};
    for (const QPoint p : points) {
        const auto before = Canvas().PixelAt(p);
        ASSERT_TRUE(before);
        SendWheel(Viewport(), p, 120, Qt::ControlModifier);
        const auto after = Canvas().PixelAt(p);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->X, before->X) << p.x() << "," << p.y();
        EXPECT_EQ(after->Y, before->Y) << p.x() << "," << p.y();
        EXPECT_EQ(ScreenAt(p), ColourOf(before->Index));
    }
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{13, 1}));
    SendWheel(Viewport(), {300, 200}, -240, Qt::ControlModifier);
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{11, 1}));
    const QPoint scroll = Canvas().ScrollPosition();
    SendWheel(Viewport(), {300, 200}, -120, Qt::NoModifier);
    EXPECT_EQ(Canvas().Zoom(), (forms::TZoom{11, 1}));
    EXPECT_GT(Canvas().ScrollPosition().y(), scroll.y());
}

// Dragging with the left or the middle button pans, no further than the scene's edges; a
// scene smaller than the canvas sits in the middle and does not move.
TEST_F(TCellWindowTest, DragPansWithinTheScene) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    Canvas().SetZoom({16, 1});
    const QPoint max = Canvas().MaxScroll();
    EXPECT_EQ(max, QPoint(1600 - Viewport()->width(), 70 * 16 - Viewport()->height()));
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        Canvas().ScrollTo({100, 100});
        SendMouse(Viewport(), QEvent::MouseButtonPress, {200, 200}, button, button);
        SendMouse(Viewport(), QEvent::MouseMove, {150, 170}, Qt::NoButton, button);
        EXPECT_EQ(Canvas().ScrollPosition(), QPoint(150, 130));
        SendMouse(Viewport(), QEvent::MouseMove, {-5000, -5000}, Qt::NoButton, button);
        EXPECT_EQ(Canvas().ScrollPosition(), max);
        SendMouse(Viewport(), QEvent::MouseMove, {5000, 5000}, Qt::NoButton, button);
        EXPECT_EQ(Canvas().ScrollPosition(), QPoint(0, 0));
        SendMouse(Viewport(), QEvent::MouseButtonRelease, {5000, 5000}, button, Qt::NoButton);
    }
    Canvas().SetZoom({1, 1});
    EXPECT_EQ(Canvas().MaxScroll(), QPoint(0, 0));
    EXPECT_EQ(Canvas().Origin(),
              QPointF((Viewport()->width() - 100) / 2, (Viewport()->height() - 70) / 2));
}

// Keys: T the checkerboard behind the transparent colour, G a grid line on every pixel's first
// screen row and column from zoom 8 up, O the previous cell beneath at reduced opacity, placed
// by both cells' shifts; F1 lists the keys.
TEST_F(TCellWindowTest, CheckerboardGridAndOnionSkin) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    StepRight(sbrCells());
    StepRight(sbrCells()); // cell 2: 7 x 5, transparent 9
    Canvas().SetZoom({8, 1});
    const QPointF o = Canvas().Origin();
    auto at = [&](int x, int y, int dx = 3, int dy = 3) {
        return QPoint(static_cast<int>(o.x()) + x * 8 + dx, static_cast<int>(o.y()) + y * 8 + dy);
    };
    const enc::TCellSpec& cell = view.Loops[0].Cells[2];
    auto index = [&](int x, int y) {
        return cell.Pixels[std::size_t(y) * cell.Width + std::size_t(x)];
    };
    EXPECT_EQ(ScreenAt(at(1, 1)), ColourOf(index(1, 1)));

    PressInCellWindow(Qt::Key_G);
    EXPECT_TRUE(Canvas().GridShown());
    EXPECT_EQ(ScreenAt(at(1, 1, 0, 3)), forms::TCellCanvas::kGridColour);
    EXPECT_EQ(ScreenAt(at(1, 1, 3, 0)), forms::TCellCanvas::kGridColour);
    EXPECT_EQ(ScreenAt(at(1, 1)), ColourOf(index(1, 1)));
    Canvas().SetZoom({4, 1});
    EXPECT_FALSE(Canvas().GridShown());
    PressInCellWindow(Qt::Key_G);
    Canvas().SetZoom({8, 1});

    // A pixel of the transparent colour 9: its colour, or the checkerboard.
    int tx = -1, ty = -1;
    for (int y = 0; y < cell.Height && tx < 0; ++y)
        for (int x = 0; x < cell.Width; ++x)
            if (index(x, y) == 9) tx = x, ty = y;
    ASSERT_GE(tx, 0) << "the fixture has a pixel of the transparent colour";
    EXPECT_EQ(ScreenAt(at(tx, ty)), ColourOf(9));
    PressInCellWindow(Qt::Key_T);
    const QRgb checker = ScreenAt(at(tx, ty));
    EXPECT_TRUE(checker == forms::TCellCanvas::kCheckerLight ||
                checker == forms::TCellCanvas::kCheckerDark);

    // Onion skin: cell 1 (3 x 2, shifts 0, 4) beneath cell 2 (7 x 5, shifts 20, -10). Bottom
    // centres on one point: cell 2's top-left at (20 - 3, -10 - 5), cell 1's at (0 - 1, 4 - 2):
    // cell 1 lies at (-18, 17) from cell 2, outside it: nothing of it shows on cell 2's scene.
    PressInCellWindow(Qt::Key_O);
    WaitForDecodedCells();
    EXPECT_EQ(Canvas().Onion().At, QPoint(-18, 17));
    EXPECT_EQ(Canvas().Onion().Pixels.size(), QSize(3, 2));
    // With the cells placed on the loop's canvas, the onion skin shows where it lies.
    Window->Commands().PlacedByShifts.Execute();
    const QPoint onionAt = Canvas().Onion().At, cellAt = Canvas().Cell().At;
    EXPECT_EQ(onionAt - cellAt, QPoint(-18, 17));
    const enc::TCellSpec& previous = view.Loops[0].Cells[1];
    Canvas().SetZoom({1, 1});
    const QPointF origin = Canvas().Origin();
    for (int y = 0; y < previous.Height; ++y)
        for (int x = 0; x < previous.Width; ++x) {
            const int i = previous.Pixels[std::size_t(y) * previous.Width + std::size_t(x)];
            if (i == previous.Transparent) continue;
            const QPoint p(static_cast<int>(origin.x()) + onionAt.x() + x,
                           static_cast<int>(origin.y()) + onionAt.y() + y);
            const QRgb shown = ScreenAt(p);
            const QRgb under = ((p.x() - static_cast<int>(origin.x())) / 8 & 1) !=
                                       ((p.y() - static_cast<int>(origin.y())) / 8 & 1)
                                   ? forms::TCellCanvas::kCheckerDark
                                   : forms::TCellCanvas::kCheckerLight;
            const int a = forms::TCellCanvas::kOnionAlpha;
            auto mix = [a](int over, int below) {
                return (over * a + below * (255 - a) + 127) / 255;
            };
            const QRgb c = ColourOf(i);
            EXPECT_EQ(shown, qRgb(mix(qRed(c), qRed(under)), mix(qGreen(c), qGreen(under)),
                                  mix(qBlue(c), qBlue(under))))
                << x << "," << y;
        }

    Window->Commands().Keys.Execute();
    ASSERT_NE(Window->KeysBox(), nullptr);
    EXPECT_TRUE(Window->KeysBox()->isVisible());
    for (const char* key : {"Left, Right", "Up, Down", "Home, End", "Space", "T:", "G:", "O:"})
        EXPECT_NE(Window->KeysBox()->text().toStdString().find(key), std::string::npos) << key;
    EXPECT_TRUE(TakeErrors().empty());
}

// Keys in the cell window step through the main window's bars.
TEST_F(TCellWindowTest, KeysStepCellsAndLoops) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    struct Case {
        int Key;
        int Loop, Cell;
    };
    const Case cases[] = {
        {Qt::Key_Right, 0, 1}, {Qt::Key_Right, 0, 2}, {Qt::Key_Right, 0, 0}, {Qt::Key_Left, 0, 2},
        {Qt::Key_Home, 0, 0},  {Qt::Key_End, 0, 2},   {Qt::Key_Down, 1, 0},  {Qt::Key_Down, 1, 0},
        {Qt::Key_End, 1, 1},   {Qt::Key_Up, 0, 0},
    };
    for (const Case& c : cases) {
        PressInCellWindow(c.Key);
        EXPECT_EQ(sbrLoops().Position(), c.Loop) << c.Key;
        EXPECT_EQ(sbrCells().Position(), c.Cell) << c.Key;
        EXPECT_EQ(Window->ShownCell(), c.Cell) << c.Key;
    }
}

// The status line names the pixel under the pointer (position, index, colour in hex and
// decimal), the cell's size and signed shifts and the zoom; a click copies the pixel's text.
TEST_F(TCellWindowTest, PixelUnderThePointer) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    Canvas().SetZoom({4, 1});
    Canvas().ScrollTo({0, 0});
    const QPointF o = Canvas().Origin();
    const QPoint p(static_cast<int>(o.x()) + 13 * 4 + 1, static_cast<int>(o.y()) + 7 * 4 + 2);
    SendMouse(Viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    const std::string pixel = "x 13, y 7: index 202, #CA3586 (202, 53, 134)";
    EXPECT_EQ(Window->StatusText(), pixel + "    cell 100 \u00D7 70, shifts -3, 0    zoom 400%");
    SendMouse(Viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), pixel);
    // Outside the cell: no pixel.
    SendMouse(Viewport(), QEvent::MouseMove, {1, 1}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Window->StatusText(), "cell 100 \u00D7 70, shifts -3, 0    zoom 400%");
}

// The filmstrip: every cell of the loop with its number, the current one marked; only the
// pictures in view are built; a click selects through the main window's cell bar.
TEST_F(TCellWindowTest, FilmstripIsLazyAndSelects) {
    LoadView(Dir.Write("long.v56", enc::EncodeView(LongLoop(255, 400, 300))));
    forms::TFilmstrip& strip = Window->Filmstrip();
    QApplication::processEvents();
    PaintFilmstrip();
    EXPECT_EQ(strip.Count(), 255);
    const int inView = strip.Viewport()->width() / forms::TFilmstrip::kItemWidth + 2;
    EXPECT_GT(strip.BuiltCount(), 0);
    EXPECT_LE(strip.BuiltCount(), inView);
    EXPECT_EQ(strip.Current(), 0);

    const QRect third = strip.ItemRect(3);
    Form->StartAnimation();
    SendMouse(strip.Viewport(), QEvent::MouseButtonPress, third.center(), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_EQ(sbrCells().Position(), 3);
    EXPECT_EQ(Window->ShownCell(), 3);
    EXPECT_EQ(strip.Current(), 3);
    EXPECT_FALSE(Form->Animating());

    // The end of the loop comes into view; the pictures between are never built.
    Window->Commands().LastCell.Execute();
    EXPECT_EQ(strip.Current(), 254);
    EXPECT_TRUE(strip.Viewport()->rect().contains(strip.ItemRect(254).center()));
    PaintFilmstrip();
    EXPECT_LE(strip.BuiltCount(), 2 * inView);
    EXPECT_FALSE(strip.Picture(254).isNull());
    EXPECT_EQ(strip.ItemAt(strip.ItemRect(254).center()), 254);
}

// Played frames are the exporter's GIF frames of the same loop: each cell on the loop's shared
// canvas where the GIF places it, pixel for pixel.
TEST_F(TCellWindowTest, PlayedFramesMatchTheExportersGif) {
    const enc::TViewSpec view = ShiftedView();
    const std::string name = Dir.Write("shifted.v56", enc::EncodeView(view));
    LoadView(name);
    const std::string gifName = Dir.Join("loop.gif");
    const TRunResult run = RunExporter("--loop 0 -o " + gifName + " " + name);
    ASSERT_EQ(run.Status, 0) << run.Out;
    const export_testing::TGif gif = export_testing::ReadGif(gifName);
    ASSERT_EQ(gif.Frames.size(), 3u);

    Window->Commands().ActualSize.Execute();
    Window->Commands().Play.Execute();
    EXPECT_TRUE(Window->Playing());
    EXPECT_EQ(Window->PlayIndicatorText(), "\u25B6 Playing, 10 frames a second");
    for (int frame = 0; frame < 4; ++frame) {
        const int cellNo = frame % 3;
        ASSERT_EQ(Window->ShownCell(), cellNo);
        EXPECT_EQ(Canvas().SceneSize(), QSize(gif.Width, gif.Height));
        const export_testing::TGifFrame& g = gif.Frames[static_cast<std::size_t>(cellNo)];
        const QImage screen = ScreenOfCanvas();
        const QPoint origin = Canvas().Origin().toPoint();
        const QRgb fill = ColourOf(view.Loops[0].Cells[std::size_t(cellNo)].Transparent);
        int wrong = 0;
        for (int y = 0; y < gif.Height; ++y)
            for (int x = 0; x < gif.Width; ++x) {
                const bool inside =
                    x >= g.Left && y >= g.Top && x < g.Left + g.Width && y < g.Top + g.Height;
                const QRgb expected =
                    inside ? ColourOf(g.Pixels[std::size_t((y - g.Top) * g.Width + (x - g.Left))])
                           : fill;
                wrong += screen.pixel(origin + QPoint(x, y)) != expected;
            }
        EXPECT_EQ(wrong, 0) << "frame " << frame;
        Now = Timer->Due();
        Timer->Tick();
    }
    PressInCellWindow(Qt::Key_Space);
    EXPECT_FALSE(Window->Playing());
    EXPECT_EQ(Window->PlayIndicatorText(), "\u275A\u275A Paused");
    EXPECT_EQ(Canvas().SceneSize(), Canvas().Cell().Pixels.size()); // still: the cell alone
    Window->Commands().PlacedByShifts.Execute();
    EXPECT_EQ(Canvas().SceneSize(), QSize(gif.Width, gif.Height));
}

// Playback keeps time by the clock: however late each step runs, the cell shown is the one due
// at that moment, so a 255-cell loop of 320 x 200 cells at 30 frames a second has not drifted
// after 10 s. A move
// of the main window's bar ends playback.
TEST_F(TCellWindowTest, PlaybackKeepsTimeOverTenSeconds) {
    LoadView(Dir.Write("long.v56", enc::EncodeView(LongLoop(255, 320, 200))));
    Form->SetAnimationSpeed(30);
    Window->Play();
    int steps = 0;
    while (Now < 10'000'000) {
        // Each step comes 0 to 12 ms late, as a busy event loop delivers it, and every 40th
        // 95 ms late, as after a long pause: the frames whose time has passed are skipped.
        Now = Timer->Due() + (steps % 40 == 39 ? 95'000 : (steps * 7919) % 12'000);
        Timer->Tick();
        ++steps;
        const std::int64_t due = Now * 30 / 1'000'000;
        ASSERT_EQ(Window->ShownCell(), static_cast<int>(due % 255)) << "at " << Now << " us";
        ASSERT_EQ(sbrCells().Position(), Window->ShownCell());
    }
    EXPECT_GE(steps, 250);
    EXPECT_TRUE(Window->Playing());
    StepRight(sbrCells());
    EXPECT_FALSE(Window->Playing());
}

// An 8192 x 8192 cell at zoom 32 holds no more than the cell's pixels and the visible area:
// zooming builds nothing larger.
TEST_F(TCellWindowTest, MemoryDoesNotGrowWithTheZoom) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(8192, 8192)}}};
    LoadView(Dir.Write("huge.v56", enc::EncodeView(v)));
    EXPECT_TRUE(TakeErrors().empty());
    Canvas().SetZoom({1, 1});
    ScreenOfCanvas();
    const qreal scale = Viewport()->devicePixelRatioF();
    const auto visible =
        static_cast<std::size_t>(Viewport()->width() * scale * Viewport()->height() * scale * 4);
    auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t atOne = held();
    for (const forms::TZoom z : {forms::TZoom{8, 1}, forms::TZoom{32, 1}}) {
        Canvas().SetZoom(z);
        Canvas().ScrollTo(Canvas().MaxScroll() / 2);
        ScreenOfCanvas();
        EXPECT_LT(held(), atOne + visible + (1u << 20)) << z.Percent();
    }
    // The window's part: the cell's own pixels and the visible area, whatever the zoom.
    Window->Window()->close();
    const std::size_t closed = held();
    Form->OpenCellWindow();
    Canvas().SetZoom({32, 1});
    ScreenOfCanvas();
    EXPECT_LT(held(), closed + 8192u * 8192u + 2 * visible + (2u << 20));
}

// Whatever a damaged file lets the main window show, the cell window shows the same: cuts of a
// view (every length through the headers and records, then every 61st through the pixels),
// loaded with the window open and after opening it again; no error of its own.
TEST_F(TCellWindowTest, DamagedFilesShowAsTheMainWindowShowsThem) {
    const enc::TBytes whole = enc::EncodeView(ShiftedView());
    auto sameAsMain = [&](std::size_t length) {
        const QImage& main = Image1().ShownImage();
        const QImage& cell = Canvas().Cell().Pixels;
        if (main.isNull()) {
            EXPECT_EQ(Window->ShownCell(), -1) << length;
            EXPECT_TRUE(cell.isNull()) << length;
            return;
        }
        ASSERT_EQ(cell.size(), main.size()) << length;
        EXPECT_EQ(cell.colorTable(), main.colorTable()) << length;
        for (int y = 0; y < main.height(); ++y)
            ASSERT_EQ(std::memcmp(cell.constScanLine(y), main.constScanLine(y),
                                  static_cast<std::size_t>(main.width())),
                      0)
                << length << ", row " << y;
    };
    for (std::size_t length = whole.size(); length-- > 0;) {
        if (length > 256 && length % 61 != 0) continue;
        const enc::TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        LoadView(Dir.Write("cut.v56", cut));
        sameAsMain(length);
        Window->Window()->close();
        Form->OpenCellWindow();
        sameAsMain(length);
        viewer::TCellWindowCommands& c = Window->Commands();
        for (forms::TAction* action : {&c.NextCell, &c.NextLoop, &c.LastCell, &c.OnionSkin,
                                       &c.PlacedByShifts, &c.OnionSkin, &c.PlacedByShifts}) {
            action->Execute();
            sameAsMain(length);
        }
        TakeErrors();
    }
    Window->Play();
    EXPECT_FALSE(Window->Playing()); // nothing to play
}

// At any screen scale (the test runs at 1, 1.5 and 2) every screen pixel of the canvas shows
// exactly one cell pixel's colour, at whole and at fractional zooms: nothing is blended.
TEST_F(TCellWindowTest, PixelsStayCrispAtEveryScale) {
    const enc::TViewSpec view = ShiftedView();
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(view)));
    const enc::TCellSpec& cell = view.Loops[0].Cells[0];
    const qreal scale = Viewport()->devicePixelRatioF();
    for (const forms::TZoom zoom : {forms::TZoom{1, 2}, forms::TZoom{1, 1}, forms::TZoom{3, 1}}) {
        Canvas().SetZoom(zoom);
        const QImage screen = Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.width(), static_cast<int>(std::ceil(Viewport()->width() * scale)));
        const QPointF origin = Canvas().Origin() * scale;
        const double step = zoom.Factor() * scale;
        int wrong = 0, inside = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const auto cx = static_cast<int>(std::floor((x - origin.x()) / step));
                const auto cy = static_cast<int>(std::floor((y - origin.y()) / step));
                if (x < origin.x() || y < origin.y() || cx >= cell.Width || cy >= cell.Height)
                    continue;
                ++inside;
                const int index = cell.Pixels[std::size_t(cy) * cell.Width + std::size_t(cx)];
                wrong += screen.pixel(x, y) != ColourOf(index);
            }
        EXPECT_GT(inside, 0) << zoom.Percent();
        EXPECT_EQ(wrong, 0) << zoom.Percent() << " at scale " << scale;
    }
}

// Cells larger than the cell limit in a loop: the main window refuses each with its one error
// and the cell window shows nothing for it; beside them, the onion skin, the filmstrip and the
// placing on the loop's canvas pass over them without an error of their own.
TEST_F(TCellWindowTest, CellsAboveTheLimitBesideOthers) {
    enc::TCellSpec huge;
    huge.Width = huge.Height = 65535;
    enc::TCellSpec hugeRunLength = huge;
    hugeRunLength.Compression = 0x0A;
    hugeRunLength.Streams = enc::TRunLengthStreams{{0xFF}, {}, {}, {}};
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(5, 4), huge, hugeRunLength, CountingCell(6, 3)}}};
    LoadView(Dir.Write("huge.v56", enc::EncodeView(v)));
    EXPECT_TRUE(TakeErrors().empty());
    Window->Commands().OnionSkin.Execute();
    Window->Commands().PlacedByShifts.Execute();
    const std::string refused = "Cell too large to show (65535 \u00d7 65535)";
    for (int cell : {1, 2}) {
        Window->Commands().NextCell.Execute();
        EXPECT_EQ(sbrCells().Position(), cell);
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{refused}) << cell;
        EXPECT_EQ(Window->ShownCell(), -1) << cell;
        EXPECT_TRUE(Canvas().Cell().Pixels.isNull()) << cell;
    }
    Window->Commands().NextCell.Execute(); // cell 3: the huge cell 2 would lie beneath
    WaitForDecodedCells();
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Window->ShownCell(), 3);
    EXPECT_EQ(Canvas().Cell().Pixels.size(), QSize(6, 3));
    EXPECT_TRUE(Canvas().Onion().Pixels.isNull());
    PaintFilmstrip(); // makes the pictures in view, the huge ones as none
    EXPECT_EQ(Window->Filmstrip().BuiltCount(), 4);
    EXPECT_TRUE(Window->Filmstrip().Picture(1).isNull());
    EXPECT_FALSE(Window->Filmstrip().Picture(3).isNull());
    EXPECT_TRUE(TakeErrors().empty());
}

// The filmstrip makes its pictures on a thread of its own: while one is being made the window's
// thread goes on with its events, and new items drop the pictures of the old ones, also the one
// being made. The maker here waits until the test lets it go.
TEST_F(TCellWindowTest, FilmstripMakesPicturesOffTheWindowsThread) {
    forms::TFilmstrip& strip = Window->Filmstrip();
    std::mutex mutex;
    std::condition_variable released;
    bool go = false;
    std::vector<std::thread::id> makers;
    auto maker = [&](QRgb colour) {
        return [&, colour](int) {
            std::unique_lock lock(mutex);
            makers.push_back(std::this_thread::get_id());
            released.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(colour);
            return picture;
        };
    };
    strip.SetItems(3, maker(qRgb(255, 0, 0)));
    strip.Viewport()->grab(); // asks for the pictures in view
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    QElapsedTimer clock;
    clock.start();
    while (!ticked && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ticked) << "the window's thread did not take its events while a picture was made";
    EXPECT_EQ(strip.BuiltCount(), 0);
    EXPECT_TRUE(strip.Making());

    strip.SetItems(2, maker(qRgb(0, 0, 255))); // cancels the red ones, also the one being made
    {
        const std::lock_guard lock(mutex);
        go = true;
    }
    released.notify_all();
    PaintFilmstrip();
    ASSERT_EQ(strip.BuiltCount(), 2);
    for (int i : {0, 1})
        EXPECT_EQ(strip.Picture(i).pixel(0, 0), qRgb(0, 0, 255)) << i;
    ASSERT_FALSE(makers.empty());
    for (const std::thread::id id : makers)
        EXPECT_NE(id, std::this_thread::get_id());
}

// The window's own filmstrip: its pictures are of the file loaded last, even when another file
// replaces the first while its pictures are being made.
TEST_F(TCellWindowTest, FilmstripShowsTheFileLoadedLast) {
    auto solidLoop = [](std::uint8_t index) {
        enc::TViewSpec v;
        enc::TLoopSpec loop;
        for (int i = 0; i < 12; ++i) {
            enc::TCellSpec cell = CountingCell(300, 300);
            std::fill(cell.Pixels.begin(), cell.Pixels.end(), index);
            loop.Cells.push_back(cell);
        }
        v.Loops = {loop};
        v.Palette = enc::PaletteBlock(0, DistinctColours());
        return v;
    };
    LoadView(Dir.Write("first.v56", enc::EncodeView(solidLoop(40))));
    Window->Filmstrip().Viewport()->grab(); // asks for the first file's pictures
    EXPECT_EQ(Window->Filmstrip().BuiltCount(), 0) << "pictures made on the window's thread";
    LoadView(Dir.Write("second.v56", enc::EncodeView(solidLoop(90))));
    PaintFilmstrip();
    forms::TFilmstrip& strip = Window->Filmstrip();
    ASSERT_GT(strip.BuiltCount(), 0);
    for (int i = 0; i < strip.Count(); ++i) {
        if (strip.Picture(i).isNull()) continue;
        EXPECT_EQ(strip.Picture(i).pixel(0, 0), ColourOf(90)) << i;
    }
}

// Opened after the main window moved on, the window decodes the cell shown there on its worker:
// its record, loop and filmstrip show at once and the window takes its events (a timer, a zoom
// key) while the cell is decoded; then the cell shows, the same pixels as the main window's. A
// cell decoded for a cell, or a file, no longer shown is dropped.
TEST_F(TCellWindowTest, DecodesTheShownCellOffTheWindowsThread) {
    const enc::TViewSpec view = ShiftedView();
    const std::string shifted = Dir.Write("shifted.v56", enc::EncodeView(view));
    struct TCase {
        const char* Name;
        // What happens while the cell is decoded: nothing, or another cell or file is shown.
        std::function<void()> Meanwhile;
        int ShownCell;
        QSize ShownSize;
    };
    const std::string other = Dir.Write("other.v56", enc::EncodeView(LongLoop(2, 9, 8)));
    for (const TCase& c : {TCase{"decoded", [] {}, 2, QSize(7, 5)},
                           TCase{"another cell", [&] { StepLeft(sbrCells()); }, 1, QSize(3, 2)},
                           TCase{"another file", [&] { LoadView(other); }, 0, QSize(9, 8)}}) {
        SCOPED_TRACE(c.Name);
        LoadView(shifted);
        Window->Window()->close();
        StepRight(sbrCells());
        StepRight(sbrCells()); // cell 2, shown while the window is closed
        auto gate = std::make_shared<TGatedDecoder>();
        Window->ReplaceDecoder(TGatedDecoder::Of(gate));
        Form->OpenCellWindow();
        ASSERT_TRUE(gate->WaitForCalls(1)) << "the cell shown was not asked for within 5 seconds";
        EXPECT_EQ(Window->Caption(), "shifted.v56 - loop 0, cell 2 - decoding");
        EXPECT_TRUE(Canvas().Cell().Pixels.isNull());
        EXPECT_EQ(Window->Filmstrip().Count(), 3);
        EXPECT_EQ(Window->Filmstrip().Current(), 2);
        EXPECT_NE(Window->StatusText().find("cell 7 \u00D7 5, shifts 20, -10"), std::string::npos);

        bool ticked = false;
        QTimer::singleShot(0, [&] { ticked = true; });
        const forms::TZoom zoom = Canvas().Zoom();
        PressInCellWindow(Qt::Key_Plus);
        QElapsedTimer clock;
        clock.start();
        while (!ticked && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(ticked) << "the window's thread took no event while a cell was decoded";
        EXPECT_EQ(Canvas().Zoom(), zoom.Stepped(1)) << "the zoom key did not act meanwhile";
        EXPECT_TRUE(Window->Decoding());
        EXPECT_TRUE(Canvas().Cell().Pixels.isNull());

        c.Meanwhile();
        gate->Release();
        WaitForDecodedCells();
        PaintFilmstrip();
        EXPECT_EQ(Window->ShownCell(), c.ShownCell);
        EXPECT_EQ(Canvas().Cell().Pixels.size(), c.ShownSize);
        EXPECT_TRUE(SamePixels(Canvas().Cell().Pixels, Image1().ShownImage()));
        EXPECT_EQ(Window->Caption().find("decoding"), std::string::npos) << Window->Caption();
        for (const TGatedDecoder::TCall& call : gate->TakeCalls())
            EXPECT_NE(call.Thread, std::this_thread::get_id());
        Window->ReplaceDecoder(res::DecodeChosenCell);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// The onion skin's cell is decoded on the worker and shows beneath the cell when it arrives;
// stepping forward needs no decoding (the cell shown before is the previous one); a cell that
// cannot be decoded shows no onion skin and no error.
TEST_F(TCellWindowTest, OnionSkinIsDecodedOffTheWindowsThread) {
    LoadView(Dir.Write("long.v56", enc::EncodeView(LongLoop(4, 6, 5))));
    StepRight(sbrCells());
    auto gate = std::make_shared<TGatedDecoder>();
    Window->ReplaceDecoder(TGatedDecoder::Of(gate));
    Window->Commands().OnionSkin.Execute();
    ASSERT_TRUE(gate->WaitForCalls(1)) << "the onion skin's cell was not asked for within 5 s";
    EXPECT_EQ(Window->ShownCell(), 1);
    EXPECT_FALSE(Canvas().Cell().Pixels.isNull()); // the cell shows while its onion is decoded
    EXPECT_TRUE(Canvas().Onion().Pixels.isNull());
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    QElapsedTimer clock;
    clock.start();
    while (!ticked && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ticked) << "the window's thread took no event while the onion skin was decoded";
    gate->Release();
    WaitForDecodedCells();
    const std::vector<TGatedDecoder::TCall> calls = gate->TakeCalls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].Cell, 0);
    EXPECT_NE(calls[0].Thread, std::this_thread::get_id());
    // Cell i's first pixel has index i + 1.
    EXPECT_EQ(Canvas().Onion().Pixels.pixel(0, 0), ColourOf(1));
    Window->Commands().NextCell.Execute(); // cell 2, over cell 1 as shown a moment ago
    EXPECT_FALSE(Window->Decoding());
    EXPECT_EQ(Canvas().Onion().Pixels.pixel(0, 0), ColourOf(2));
    Window->Commands().PreviousCell.Execute(); // back to cell 1: cell 0 is decoded again
    WaitForDecodedCells();
    EXPECT_EQ(Canvas().Onion().Pixels.pixel(0, 0), ColourOf(1));
    EXPECT_EQ(gate->TakeCalls().size(), 1U);

    // An onion skin's cell that cannot be decoded: no onion skin, no error.
    Window->ReplaceDecoder([](const res::TResourceState&, int, int) -> res::TDecodedCell {
        throw res::EResourceError("cut short");
    });
    LoadView(Dir.Write("two.v56", enc::EncodeView(LongLoop(2, 6, 5))));
    EXPECT_TRUE(Window->Decoding()); // cell 1, beneath cell 0
    WaitForDecodedCells();
    EXPECT_EQ(Window->ShownCell(), 0);
    EXPECT_FALSE(Canvas().Cell().Pixels.isNull());
    EXPECT_TRUE(Canvas().Onion().Pixels.isNull());
    EXPECT_TRUE(TakeErrors().empty());
}

// Closing the main window ends the program's message loop, also with the cell window open and
// active: the cell window is the main window's and keeps no program running alone.
TEST_F(TCellWindowTest, ClosingTheMainWindowEndsTheProgram) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    Window->Window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window->Window(), 5000))
        << "the cell window did not become active within 5 seconds";
    QTimer::singleShot(0, Form->Window(), [this] { Form->Window()->close(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QApplication::exit(99); });
    limit.start(5000);
    EXPECT_EQ(QApplication::exec(), 0)
        << "the message loop did not end within 5 seconds of the main window's close";
    EXPECT_FALSE(Form->Window()->isVisible());
    EXPECT_TRUE(TakeErrors().empty());
}

// A load that fails after the file's data replaced the held one: the main window keeps the
// previous cell on screen (the failed action ended before it was cleared) while its caption
// names the new file; the cell window shows what is held, nothing, its title naming the file,
// with no filmstrip to click. So also when the cell window opens after the failure.
TEST_F(TCellWindowTest, AfterAFailedLoadShowsWhatIsHeld) {
    enc::TPictureSpec tiles;
    tiles.Cells = {CountingCell(16, 10), CountingCell(8, 8)};
    tiles.Palette = enc::PaletteBlock(0, DistinctColours());
    const std::string tilesName = Dir.Write("tiles.p56", enc::EncodePicture(tiles));
    const enc::TBytes garbage(300, 0xEE);
    struct TCase {
        const char* Name;
        bool View;
        bool OpenAfter;
    };
    for (const TCase& c : {TCase{"garbage.v56", true, false}, TCase{"garbage.p56", false, false},
                           TCase{"garbage.v56", true, true}}) {
        SCOPED_TRACE(c.Name + std::string(c.OpenAfter ? ", opened after" : ""));
        Form->OpenCellWindow();
        LoadPicture(tilesName);
        ASSERT_EQ(Window->ShownCell(), 0);
        PaintFilmstrip();
        EXPECT_EQ(Window->Filmstrip().Count(), 2);
        if (c.OpenAfter) Window->Window()->close();
        const std::string name = Dir.Write(c.Name, garbage);
        if (c.View)
            LoadView(name);
        else
            LoadPicture(name);
        EXPECT_EQ(TakeErrors().size(), 1U);
        EXPECT_EQ(Form->Caption(), std::string("Pixmoor: ") + c.Name);
        EXPECT_FALSE(Image1().ShownImage().isNull()); // the main window's classic rule
        if (c.OpenAfter) Form->OpenCellWindow();
        EXPECT_EQ(Window->Caption(), std::string(c.Name) + " - no cell");
        EXPECT_EQ(Window->ShownCell(), -1);
        EXPECT_TRUE(Canvas().Cell().Pixels.isNull());
        EXPECT_EQ(Window->Filmstrip().Count(), 0);
        SendMouse(Window->Filmstrip().Viewport(), QEvent::MouseButtonPress,
                  Window->Filmstrip().ItemRect(0).center(), Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// An empty loop: the filmstrip empties with the canvas, and fills again on the next loop.
TEST_F(TCellWindowTest, FilmstripFollowsAnEmptyLoop) {
    enc::TViewSpec view = ShiftedView();
    view.Loops.push_back({0, 0, {}});
    view.Loops.push_back({0, 0, {CountingCell(5, 5)}});
    LoadView(Dir.Write("walker.v56", enc::EncodeView(view)));
    forms::TFilmstrip& strip = Window->Filmstrip();
    Window->Commands().NextLoop.Execute();
    EXPECT_EQ(strip.Count(), 2);
    Window->Commands().NextLoop.Execute();
    EXPECT_EQ(sbrLoops().Position(), 2);
    EXPECT_EQ(Window->ShownCell(), -1);
    EXPECT_EQ(strip.Count(), 0);
    EXPECT_EQ(strip.Current(), -1);
    EXPECT_EQ(Window->Caption(), "walker.v56 - loop 2, no cell");
    Window->Commands().NextLoop.Execute();
    EXPECT_EQ(strip.Count(), 1);
    EXPECT_EQ(strip.Current(), 0);
    Window->Commands().PreviousLoop.Execute(); // by the cell window's key, and by the main bar
    EXPECT_EQ(strip.Count(), 0);
    StepLeft(sbrLoops());
    EXPECT_EQ(strip.Count(), 2);
    EXPECT_TRUE(TakeErrors().empty());
}

// The status line never widens the window: narrowed to 500 pixels and zoomed in, the pointer
// over the cell leaves it 500 wide; the line is cut, its whole text kept.
TEST_F(TCellWindowTest, StatusLineKeepsTheWindowsWidth) {
    LoadView(Dir.Write("shifted.v56", enc::EncodeView(ShiftedView())));
    QWidget* w = Window->Window();
    w->resize(500, 600);
    QApplication::processEvents();
    ASSERT_EQ(w->width(), 500);
    for (int i = 0; i < 3; ++i)
        Window->Commands().ZoomIn.Execute();
    for (const QPoint p : {QPoint(20, 20), Viewport()->rect().center(), QPoint(60, 40)}) {
        SendMouse(Viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        QApplication::processEvents();
        EXPECT_EQ(w->width(), 500);
    }
    const std::string status = Window->StatusText();
    EXPECT_NE(status.find("index"), std::string::npos);
    const auto& label = dynamic_cast<const forms::TLabel&>(*Window->FindControl("lblStatus"));
    EXPECT_EQ(label.Caption(), status);
    EXPECT_LT(label.Widget()->geometry().right(), 500);
}
