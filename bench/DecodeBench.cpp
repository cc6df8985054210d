// The decoding core against the physical limit: memcpy of the bytes a cell holds.

#include "bench/BenchInputs.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

using bench::kCellHeight;
using bench::kCellWidth;

void BM_Memcpy(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const enc::TBytes source = bench::RandomPixels(size, 1);
    enc::TBytes target(size);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), size);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Memcpy)->Arg(64000)->Arg(307200);

// Decodes the view's cells in turn, each into a fresh image as the display step makes it.
void DecodeCells(benchmark::State& state, bench::TLoadedView& view) {
    std::size_t next = 0;
    for (auto _ : state) {
        const res::TViewCell& cell = view.Records[next++ % view.Records.size()];
        res::TCellImage image = view.State.NewCellImage(cell.Width, cell.Height);
        view.State.DecodeViewCell(cell, image);
        benchmark::DoNotOptimize(image.Pixels.get());
        benchmark::ClobberMemory();
    }
    const res::TViewCell& cell = view.Records.front();
    const std::size_t pixels = std::size_t{cell.Width} * cell.Height;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pixels));
}

void BM_DecodeRaw(benchmark::State& state, std::uint16_t width, std::uint16_t height) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    cell.Pixels = bench::RandomPixels(std::size_t{width} * height, 2);
    bench::TLoadedView view({cell});
    DecodeCells(state, view);
}
BENCHMARK_CAPTURE(BM_DecodeRaw, 320x200, kCellWidth, kCellHeight);

// Half the decodes use the row offset table, half continue the streams from row to row.
void BM_DecodeRle(benchmark::State& state, double meanRun) {
    const std::vector<enc::TCellSpec> cells = bench::RunCells(meanRun);
    bench::TLoadedView view(cells);
    DecodeCells(state, view);
    state.counters["mean_run"] = bench::MeanRunLength(cells);
}
BENCHMARK_CAPTURE(BM_DecodeRle, run4, 4.0);
BENCHMARK_CAPTURE(BM_DecodeRle, run16, 16.0);
BENCHMARK_CAPTURE(BM_DecodeRle, run64, 64.0);

// Decodes the one cell of a view loaded from bytes, over and over. The items processed are the
// cell's pixels plus the file's bytes, the units the decoder's work is bounded by.
void DecodeOnlyCell(benchmark::State& state, const enc::TBytes& file) {
    res::TResourceState s;
    s.LoadViewBytes(file, false);
    const res::TViewCell cell = *s.SelectViewCell(0, 0);
    for (auto _ : state) {
        res::TCellImage image = s.NewCellImage(cell.Width, cell.Height);
        s.DecodeViewCell(cell, image);
        benchmark::DoNotOptimize(image.Pixels.get());
        benchmark::ClobberMemory();
    }
    const std::size_t units = std::size_t{cell.Width} * cell.Height + file.size();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(units));
}

// The hostile cell of 1 x 65535 whose rows all start in 1 MiB of control bytes that write
// nothing (or each one byte further on), against an ordinary run-length cell of as many pixels
// with a row table: bench/goals holds the first to twice the second plus reading 1 MiB.
void BM_DecodeIdleRows(benchmark::State& state, bool staggered) {
    DecodeOnlyCell(state, enc::IdleRowsView(bench::kOneMiB, staggered));
}
BENCHMARK_CAPTURE(BM_DecodeIdleRows, 1MiB, false);
BENCHMARK_CAPTURE(BM_DecodeIdleRows, 1MiB_staggered, true);

void BM_DecodeOrdinaryRows(benchmark::State& state) {
    enc::TViewSpec view;
    view.Loops = {{0, 0, {enc::RandomRunLengthCell(1, 65535, 4.0, true, 11)}}};
    DecodeOnlyCell(state, enc::EncodeView(view));
}
BENCHMARK(BM_DecodeOrdinaryRows)->Name("BM_DecodeOrdinaryRows/1x65535");

// The costliest pattern per pixel and byte: one-pixel runs each followed by 63 bytes that write
// nothing, rows starting inside those stretches, against an ordinary run-length cell of the same
// size; bench/goals holds the first's time per pixel and byte to four times the second's.
void BM_DecodeMidStretch(benchmark::State& state) {
    const auto side = static_cast<std::uint16_t>(state.range(0));
    DecodeOnlyCell(state, enc::MidStretchView(side, side, 12));
}
BENCHMARK(BM_DecodeMidStretch)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_DecodeOrdinaryRle(benchmark::State& state) {
    const auto side = static_cast<std::uint16_t>(state.range(0));
    enc::TViewSpec view;
    view.Loops = {{0, 0, {enc::RandomRunLengthCell(side, side, 4.0, true, 13)}}};
    DecodeOnlyCell(state, enc::EncodeView(view));
}
BENCHMARK(BM_DecodeOrdinaryRle)->Arg(4096)->Unit(benchmark::kMillisecond);

// The colour table and the whole BMP, as each shown cell has them.
void BM_AssembleBitmap(benchmark::State& state, std::int32_t width, std::int32_t height) {
    res::TResourceState s;
    const enc::TBytes colours = bench::RandomPixels(4 * s.Palette.size(), 3);
    for (std::size_t i = 0; i < s.Palette.size(); ++i)
        s.Palette[i] = {colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], colours[4 * i + 3]};
    res::TCellImage cell = s.NewCellImage(width, height);
    const enc::TBytes pixels = bench::RandomPixels(cell.PixelCount(), 4);
    std::memcpy(cell.Pixels.get(), pixels.data(), pixels.size());
    std::size_t bytes = 0;
    for (auto _ : state) {
        const res::TColourTable table = s.BuildColourTable();
        bytes = s.AssembleBitmap(cell, table);
        benchmark::DoNotOptimize(s.BitmapStream.Bytes().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_AssembleBitmap, 320x200, 320, 200);
BENCHMARK_CAPTURE(BM_AssembleBitmap, 640x480, 640, 480);

} // namespace
