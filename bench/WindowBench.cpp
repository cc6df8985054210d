// The display step of the window against the least Qt can do to show the same pixels: both end
// with a pixmap set on a label, offscreen, without painting.

#include "bench/BenchInputs.h"
#include "forms/Application.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QList>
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

} // namespace
