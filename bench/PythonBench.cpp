// Opening a 1 MiB view and touching every cell's pixels, from Python through the pixmoor package
// and straight from C++ with the same core, in one run. The Python side runs in an interpreter
// embedded in this program (Debian's libpython, the build's copy of the package), so the two
// interleave like any other pair of benchmarks.

#include "bench/BenchInputs.h"
#include "resources/CellChoice.h"

#include <benchmark/benchmark.h>
#include <map>
#include <pybind11/embed.h>

namespace py = pybind11;

namespace {

using bench::kOneMiB;

// The two 1 MiB views: "raw" is one raw cell of 1024 x 1023; "rle" is loops of 8 run-length
// cells of 160 x 100 (mean run 16, every other one with a row offset table), as many as fit.
// Both are padded with zero bytes to exactly 1 MiB, written once and kept for the whole run.
enc::TBytes RunLengthView() {
    enc::TViewSpec view;
    enc::TBytes fitting;
    for (std::uint32_t seed = 1;; ++seed) {
        if (view.Loops.empty() || view.Loops.back().Cells.size() == 8) view.Loops.push_back({});
        view.Loops.back().Cells.push_back(
            enc::RandomRunLengthCell(160, 100, 16.0, seed % 2 == 0, seed));
        enc::TBytes bytes = enc::EncodeView(view);
        if (bytes.size() > kOneMiB) return fitting;
        fitting = std::move(bytes);
    }
}

const std::string& OneMiBView(const std::string& shape) {
    static const testing_support::TTempDir dir;
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> written;
        for (auto [name, bytes] :
             {std::pair{"raw", bench::OneRawCellView(7)}, {"rle", RunLengthView()}}) {
            bytes.resize(kOneMiB, 0);
            written[name] = dir.Write(std::string(name) + ".v56", bytes);
        }
        return written;
    }();
    return names.at(shape);
}

constexpr const char* kPythonSide = R"(
import pixmoor

def open_and_touch(path):
    touched = 0
    for loop in pixmoor.open(path).loops:
        for cell in loop:
            touched += len(cell.pixels)
    return touched
)";

// The interpreter, started once with the build's copy of the package first on its path, and
// kept until the program ends.
py::object PythonOpenAndTouch() {
    static const py::object function = [] {
        py::initialize_interpreter();
        py::module_::import("sys").attr("path").attr("insert")(0, PIXMOOR_PYTHON_DIR);
        py::dict scope;
        py::exec(kPythonSide, scope);
        return scope["open_and_touch"];
    }();
    return function;
}

void BM_OpenViewTouchCells(benchmark::State& state, const std::string& shape) {
    const std::string& name = OneMiBView(shape);
    std::size_t touched = 0;
    for (auto _ : state) {
        res::TResourceState s;
        s.LoadViewFile(name, false);
        s.ApplyEmbeddedPalette();
        touched = 0;
        for (int l = 0; l < res::CountLoops(s); ++l)
            for (int c = 0; c < res::CountCells(s, l); ++c) {
                const res::TDecodedCell cell = res::DecodeChosenCell(s, l, c);
                benchmark::DoNotOptimize(cell.Image.Pixels.get());
                touched += cell.Image.PixelCount();
            }
    }
    state.counters["pixels"] = static_cast<double>(touched);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kOneMiB));
}

void BM_PythonOpenViewTouchCells(benchmark::State& state, const std::string& shape) {
    const std::string& name = OneMiBView(shape);
    const py::object openAndTouch = PythonOpenAndTouch();
    std::size_t touched = 0;
    for (auto _ : state)
        touched = openAndTouch(name).cast<std::size_t>();
    state.counters["pixels"] = static_cast<double>(touched);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kOneMiB));
}

BENCHMARK_CAPTURE(BM_OpenViewTouchCells, raw, "raw")->Name("BM_OpenViewTouchCells/1MiB-raw");
BENCHMARK_CAPTURE(BM_OpenViewTouchCells, rle, "rle")->Name("BM_OpenViewTouchCells/1MiB-rle");
BENCHMARK_CAPTURE(BM_PythonOpenViewTouchCells, raw, "raw")
    ->Name("BM_PythonOpenViewTouchCells/1MiB-raw");
BENCHMARK_CAPTURE(BM_PythonOpenViewTouchCells, rle, "rle")
    ->Name("BM_PythonOpenViewTouchCells/1MiB-rle");

} // namespace
