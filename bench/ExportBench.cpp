// Exporting a folder of views as PNG on one and on two threads, against the PNG library alone
// encoding the same images. Compare their real times: the CPU time counts the calling thread
// only, which does half the work with two threads.

#include "exporting/Folder.h"
#include "importing/Encoder.h"
#include "tests/TestFiles.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <spng.h>
#include <sstream>

namespace {

constexpr int kViews = 200;
constexpr int kLoops = 2;
constexpr int kCellsPerLoop = 3;
constexpr std::uint16_t kCellWidth = 80;
constexpr std::uint16_t kCellHeight = 60;

// A view of two loops of three sprite-sized run-length cells, different in every view, with a
// palette block of all 256 colours.
enc::TBytes GeneratedView(int index) {
    enc::TViewSpec view;
    for (int l = 0; l < kLoops; ++l) {
        enc::TLoopSpec loop;
        for (int c = 0; c < kCellsPerLoop; ++c) {
            const auto seed = static_cast<std::uint32_t>((index * kLoops + l) * kCellsPerLoop + c);
            loop.Cells.push_back(
                enc::RandomRunLengthCell(kCellWidth, kCellHeight, 8.0, c % 2 == 1, seed));
        }
        view.Loops.push_back(std::move(loop));
    }
    std::vector<enc::TColour> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3),
                           static_cast<std::uint8_t>(255 - i), 0});
    view.Palette = enc::PaletteBlock(0, colours);
    return enc::EncodeView(view);
}

// The folder of the 200 views, written once for the whole run.
const std::string& ViewFolder() {
    static const testing_support::TTempDir dir;
    static const bool written = [] {
        for (int i = 0; i < kViews; ++i)
            dir.Write("view" + std::to_string(i) + ".v56", GeneratedView(i));
        return true;
    }();
    (void)written;
    return dir.Path();
}

// Each pass writes into a fresh folder, as a user exporting does: replacing files instead would
// time the file system's flush of every replaced file.
// pixmoor-export's main keeps freed memory for the whole run; the benchmark does the same.
void BM_ExportFolder(benchmark::State& state, unsigned jobs) {
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const testing_support::TTempDir out;
    exporting::TFolderOptions options;
    options.Inputs = {ViewFolder()};
    options.Jobs = jobs;
    std::ostringstream sink;
    int pass = 0;
    for (auto _ : state) {
        options.OutDir = out.Join(std::to_string(pass++));
        sink.str("");
        if (exporting::RunFolderExport(options, sink, sink) != 0) {
            state.SkipWithError(sink.str().c_str());
            break;
        }
    }
}
BENCHMARK_CAPTURE(BM_ExportFolder, j1, 1u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportFolder, j2, 2u)->Unit(benchmark::kMillisecond);

struct TPngInput {
    res::TCellImage Image;
    spng_plte Plte{};
};

// Every cell of the 200 views, decoded with the palette in force, as the export encodes them.
const std::vector<TPngInput>& DecodedCells() {
    static const std::vector<TPngInput> cells = [] {
        std::vector<TPngInput> all;
        for (int i = 0; i < kViews; ++i) {
            res::TResourceState state;
            state.LoadViewFile(ViewFolder() + "/view" + std::to_string(i) + ".v56", false);
            state.ApplyEmbeddedPalette();
            spng_plte plte{};
            plte.n_entries = 256;
            for (std::size_t c = 0; c < 256; ++c)
                plte.entries[c] = {state.Palette[c].Red, state.Palette[c].Green,
                                   state.Palette[c].Blue, 255};
            for (int l = 0; l < kLoops; ++l)
                for (res::TDecodedCell& f : exporting::DecodeLoopFrames(state, l))
                    all.push_back({std::move(f.Image), plte});
        }
        return all;
    }();
    return cells;
}

// The PNG library alone, with the exporter's settings, into its own buffer.
std::size_t EncodeWithSpng(const TPngInput& input) {
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(input.Image.Width);
    ihdr.height = static_cast<std::uint32_t>(input.Image.Height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    spng_set_ihdr(ctx.get(), &ihdr);
    spng_plte plte = input.Plte;
    spng_set_plte(ctx.get(), &plte);
    if (spng_encode_image(ctx.get(), input.Image.Pixels.get(), input.Image.PixelCount(),
                          SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        return 0;
    std::size_t length = 0;
    int error = 0;
    std::free(spng_get_png_buffer(ctx.get(), &length, &error));
    return length;
}

void BM_PngEncodeOnly(benchmark::State& state) {
    const std::vector<TPngInput>& cells = DecodedCells();
    for (auto _ : state)
        for (const TPngInput& cell : cells) {
            const std::size_t length = EncodeWithSpng(cell);
            if (length == 0) state.SkipWithError("PNG encoding failed");
            benchmark::DoNotOptimize(length);
        }
}
BENCHMARK(BM_PngEncodeOnly)->Unit(benchmark::kMillisecond);

} // namespace
