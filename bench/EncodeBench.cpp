// The run-length encoder against the decoder, on the same cells: encoding a cell's pixels into
// the fewest bytes should cost no more than a few decodes of it.

#include "bench/BenchInputs.h"

#include <benchmark/benchmark.h>

namespace {

// Encodes the cells' pixels in turn, as an import writes a changed cell.
void BM_EncodeRle(benchmark::State& state, double meanRun) {
    const std::vector<enc::TCellSpec> cells = bench::RunCells(meanRun);
    std::size_t next = 0;
    for (auto _ : state) {
        const enc::TCellSpec& cell = cells[next++ % cells.size()];
        const enc::TRunLengthStreams s =
            enc::EncodeRunLength(cell.Pixels, cell.Width, cell.Height, cell.Transparent);
        benchmark::DoNotOptimize(s.Control.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bench::kCellPixels));
}
BENCHMARK_CAPTURE(BM_EncodeRle, run4, 4.0);
BENCHMARK_CAPTURE(BM_EncodeRle, run16, 16.0);
BENCHMARK_CAPTURE(BM_EncodeRle, run64, 64.0);

} // namespace
