// The display step of the window against the least Qt can do to show the same pixels: both end
// with a pixmap set on a label, offscreen, without painting.

#include "bench/BenchInputs.h"
#include "forms/Application.h"
#include "forms/Timer.h"
#include "viewer/CellWindow.h"
#include "viewer/Commands.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

using bench::kCellHeight;
using bench::kCellPixels;
using bench::kCellWidth;

// A QApplication for one benchmark run, on the offscreen platform unless QT_QPA_PLATFORM names
// one. It goes with the run's widgets, not at the program's exit, where Qt's own clean-up may
// already have run.
class TOffscreenApplication {
  public:
    TOffscreenApplication() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        App.emplace(Argc, Argv.data());
    }

  private:
    int Argc = 1;
    std::array<char, 14> Name{"pixmoor-bench"};
    std::array<char*, 2> Argv{Name.data(), nullptr};
    std::optional<QApplication> App;
};

// 256 colours from a fixed seed, as the view's embedded palette carries them.
std::vector<enc::TColour> Colours() {
    const enc::TBytes bytes = bench::RandomPixels(3 * 256, 7);
    std::vector<enc::TColour> colours;
    for (std::size_t i = 0; i < 256; ++i)
        colours.push_back({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 0});
    return colours;
}

// Select, decode, colour table, bitmap and the window's image control loading it, for the
// run-length cells of BM_DecodeRle/run16 in turn.
void BM_ShowCell(benchmark::State& state) {
    const TOffscreenApplication qt;
    enc::TViewSpec view;
    view.Loops = {{0, 0, bench::RunCells(16.0)}};
    view.Palette = enc::PaletteBlock(0, Colours());
    const testing_support::TTempDir dir;
    const std::string file = dir.Write("cells.v56", enc::EncodeView(view));

    forms::TApplication app("pixmoor");
    res::TResourceState s;
    viewer::TForm1 form(app, s);
    form.OpenView(file, false);
    form.Show();
    QApplication::processEvents();
    int next = 0;
    for (auto _ : state) {
        const auto cell = s.SelectViewCell(0, next++ % bench::kRunCells);
        res::TCellImage image = s.NewCellImage(cell->Width, cell->Height);
        s.DecodeViewCell(*cell, image);
        const res::TColourTable colours = s.BuildColourTable();
        s.ShowCellBitmap(form.Control<forms::TImage>("Image1"), &image, colours);
    }
    if (form.Control<forms::TImage>("Image1").ShownImage().size() != QSize(kCellWidth, kCellHeight))
        state.SkipWithError("the image control shows no 320 x 200 cell");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK(BM_ShowCell)->Name("BM_ShowCell/320x200");

// Wrapping the decoded pixels, as they are, in an indexed QImage with a colour table and setting
// it on a label.
void BM_QtWrapIndexed8(benchmark::State& state) {
    const TOffscreenApplication qt;
    std::vector<enc::TBytes> images;
    for (const enc::TCellSpec& cell : bench::RunCells(16.0))
        images.push_back(cell.Pixels);
    QList<QRgb> table;
    for (const enc::TColour& c : Colours())
        table.push_back(qRgb(c.Red, c.Green, c.Blue));
    QLabel label;
    label.show();
    QApplication::processEvents();
    std::size_t next = 0;
    for (auto _ : state) {
        const enc::TBytes& pixels = images[next++ % images.size()];
        QImage image(pixels.data(), kCellWidth, kCellHeight, kCellWidth, QImage::Format_Indexed8);
        image.setColorTable(table);
        label.setPixmap(QPixmap::fromImage(image));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK(BM_QtWrapIndexed8)->Name("BM_QtWrapIndexed8/320x200");

// The window's view of the run16 cells, loaded and shown offscreen.
struct TShownView {
    TShownView() {
        enc::TViewSpec view;
        view.Loops = {{0, 0, bench::RunCells(16.0)}};
        view.Palette = enc::PaletteBlock(0, Colours());
        File = Dir.Write("cells.v56", enc::EncodeView(view));
        Form.OpenView(File, false);
        Form.Show();
        QApplication::processEvents();
    }
    forms::TImage& Image1() { return Form.Control<forms::TImage>("Image1"); }

    const TOffscreenApplication Qt;
    const testing_support::TTempDir Dir;
    std::string File;
    forms::TApplication App{"pixmoor"};
    res::TResourceState State;
    viewer::TForm1 Form{App, State};
};

// A 320 x 200 cell at zoom 8 with the checkerboard on fills Image1: one full repaint of the
// control into a 641 x 481 surface.
void BM_PaintZoomed(benchmark::State& state) {
    TShownView shown;
    shown.Image1().SetZoom(8);
    shown.Image1().SetCheckerboard(true);
    QWidget* widget = shown.Image1().Widget();
    QImage target(641, 481, QImage::Format_RGB32);
    widget->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    for (auto _ : state) {
        widget->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 641 * 481 * 4);
}
BENCHMARK(BM_PaintZoomed)->Name("BM_PaintZoomed/641x481");

// The same, when the picture changed since the last paint (here the transparent colour, as a
// new cell changes it): the zoomed, checkered picture is composed anew before it is drawn.
void BM_PaintZoomedChanged(benchmark::State& state) {
    TShownView shown;
    shown.Image1().SetZoom(8);
    shown.Image1().SetCheckerboard(true);
    QWidget* widget = shown.Image1().Widget();
    QImage target(641, 481, QImage::Format_RGB32);
    std::uint8_t transparent = 0;
    for (auto _ : state) {
        shown.Image1().SetTransparentIndex(transparent++);
        widget->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 641 * 481 * 4);
}
BENCHMARK(BM_PaintZoomedChanged)->Name("BM_PaintZoomedChanged/641x481");

// The least Qt does to show those pixels: QPainter::drawImage of a 641 x 481 RGB32 image of them.
void BM_QtDrawImage(benchmark::State& state) {
    TShownView shown;
    shown.Image1().SetZoom(8);
    shown.Image1().SetCheckerboard(true);
    const QImage pixels =
        shown.Image1().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (pixels.size() != QSize(641, 481)) state.SkipWithError("Image1 is not 641 x 481");
    QImage target(641, 481, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, pixels);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 641 * 481 * 4);
}
BENCHMARK(BM_QtDrawImage)->Name("BM_QtDrawImage/641x481");

// A timer the benchmark ticks by hand.
class THandTimer : public forms::TTimer {
  public:
    using forms::TTimer::TTimer;
    void Tick() { Fire(); }

  protected:
    void Arm() override {}
    void Disarm() override {}
};

// One animation step: the cell bar moves on and the next run16 cell is shown, labels and all.
void BM_AnimationStep(benchmark::State& state) {
    TShownView shown;
    auto timer = std::make_unique<THandTimer>(shown.App);
    THandTimer& clock = *timer;
    shown.Form.ReplaceAnimationTimer(std::move(timer));
    shown.Form.StartAnimation();
    for (auto _ : state)
        clock.Tick();
    if (!shown.Form.Animating()) state.SkipWithError("the animation stopped");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK(BM_AnimationStep)->Name("BM_AnimationStep");

// The cell window over the run16 view, its canvas's viewport 641 x 481 at zoom (a negative
// zoom -n is 1/n) with the checkerboard on.
struct TCellWindowView : TShownView {
    explicit TCellWindowView(forms::TZoom zoom) : Window(Form.OpenCellWindow()) {
        Window.Canvas().SetCheckerboard(true);
        Window.Canvas().SetZoom(zoom);
        for (int i = 0; i < 4; ++i) {
            const QSize view = Window.Canvas().Viewport()->size();
            Window.Window()->resize(Window.Window()->size() + QSize(641, 481) - view);
            QApplication::processEvents();
        }
        Window.Canvas().ScrollTo(Window.Canvas().MaxScroll() / 2);
    }
    bool Sized() const { return Window.Canvas().Viewport()->size() == QSize(641, 481); }
    viewer::TCellWindow& Window;
};

forms::TZoom ZoomArg(std::int64_t arg) {
    return arg < 0 ? forms::TZoom{1, static_cast<int>(-arg)}
                   : forms::TZoom{static_cast<int>(arg), 1};
}

// One full repaint of the cell window's canvas: 641 x 481 of a 320 x 200 cell at the zoom.
void BM_CellCanvasPaint(benchmark::State& state) {
    TCellWindowView shown(ZoomArg(state.range(0)));
    if (!shown.Sized()) state.SkipWithError("the canvas is not 641 x 481");
    QWidget* viewport = shown.Window.Canvas().Viewport();
    QImage target(641, 481, QImage::Format_RGB32);
    viewport->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
    for (auto _ : state) {
        viewport->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 641 * 481 * 4);
}
BENCHMARK(BM_CellCanvasPaint)
    ->Name("BM_CellCanvasPaint/641x481")
    ->Arg(-16)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32);

// The same after the view moved by a pixel (a pan, a new cell): the visible part is built anew.
void BM_CellCanvasPaintMoved(benchmark::State& state) {
    TCellWindowView shown(ZoomArg(state.range(0)));
    if (!shown.Sized()) state.SkipWithError("the canvas is not 641 x 481");
    forms::TCellCanvas& canvas = shown.Window.Canvas();
    QImage target(641, 481, QImage::Format_RGB32);
    const QPoint middle = canvas.ScrollPosition();
    int step = 0;
    for (auto _ : state) {
        canvas.ScrollTo(middle + QPoint(step++ & 1, 0));
        canvas.Viewport()->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 641 * 481 * 4);
}
BENCHMARK(BM_CellCanvasPaintMoved)
    ->Name("BM_CellCanvasPaintMoved/641x481")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32);

// One step of the cell window's playback, 30 frames a second on a clock moved by one frame each
// time: the cell bar moves, the next run16 cell is decoded and shown in both windows, and the
// cell window places it on the loop's canvas.
void BM_CellWindowPlayStep(benchmark::State& state) {
    TCellWindowView shown({1, 1});
    auto timer = std::make_unique<THandTimer>(shown.App);
    THandTimer& clock = *timer;
    std::int64_t now = 0;
    shown.Window.ReplacePlayClock(std::move(timer), [&now] { return now; });
    shown.Form.SetAnimationSpeed(30);
    shown.Window.Play();
    for (auto _ : state) {
        now += 33'334;
        clock.Tick();
    }
    if (!shown.Window.Playing()) state.SkipWithError("playback stopped");
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCellPixels));
}
BENCHMARK(BM_CellWindowPlayStep)->Name("BM_CellWindowPlayStep");

} // namespace
