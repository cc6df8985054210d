/*
 * Builds repeatable benchmark inputs: seeded generators fill cell specifications, the encoder
 * turns them into view bytes, and a loaded view passes those bytes through a temporary file into a
 * resource state. The same seed gives the same pixels on every run, so timings from separate runs
 * compare like with like.
 */
#include "bench/BenchInputs.h"

#include <random>
#include <stdexcept>

namespace bench {

namespace {

constexpr std::uint32_t kSeed = 20240611;

} // namespace

std::vector<enc::TCellSpec> RunCells(double meanRun) {
    std::vector<enc::TCellSpec> cells;
    for (int i = 0; i < kRunCells; ++i)
        cells.push_back(enc::RandomRunLengthCell(kCellWidth, kCellHeight, meanRun, i % 2 == 1,
                                                 kSeed + static_cast<std::uint32_t>(i)));
    return cells;
}

enc::TBytes RandomPixels(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    enc::TBytes pixels(count);
    // Each pixel keeps the low eight bits of one generator draw.
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(random());
    return pixels;
}

double MeanRunLength(const std::vector<enc::TCellSpec>& cells) {
    std::size_t pixels = 0;
    std::size_t runs = 0;
    for (const enc::TCellSpec& cell : cells) {
        pixels += cell.Pixels.size();
        // 64000 pixels over 16000 control bytes give 4.0; every cell must have its streams set.
        runs += cell.Streams->Control.size();
    }
    return static_cast<double>(pixels) / static_cast<double>(runs);
}

TLoadedView::TLoadedView(std::vector<enc::TCellSpec> cells) {
    enc::TViewSpec view;
    view.Loops = {{0, 0, std::move(cells)}};
    State.LoadViewFile(Dir.Write("bench.v56", enc::EncodeView(view)), false);
    // The count comes from the view because cells was moved from above.
    for (std::size_t c = 0; c < view.Loops[0].Cells.size(); ++c) {
        const auto record = State.SelectViewCell(0, static_cast<int>(c));
        if (!record) throw std::logic_error("the benchmark view lost a cell");
        Records.push_back(*record);
    }
}

enc::TBytes OneRawCellView(std::uint32_t seed) {
    enc::TCellSpec cell;
    cell.Width = 1024;
    cell.Height = 1023;
    cell.Pixels = RandomPixels(std::size_t{cell.Width} * cell.Height, seed);
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    return enc::EncodeView(view);
}

} // namespace bench
