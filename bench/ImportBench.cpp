// Importing an unchanged sheet of a 1 MiB view against exporting it: both from and to files, as
// pixmoor-export --sheet and pixmoor-import --into run them.

#include "bench/BenchInputs.h"
#include "exporting/Export.h"
#include "exporting/Run.h"
#include "importing/Run.h"

#include <benchmark/benchmark.h>
#include <sstream>

namespace {

struct TSheetFiles {
    TSheetFiles() {
        enc::TBytes bytes = bench::OneRawCellView(7);
        bytes.resize(bench::kOneMiB, 0);
        View = Dir.Write("large.v56", bytes);
        Sheet = Dir.Join("large-sheet.png");
    }
    testing_support::TTempDir Dir;
    std::string View, Sheet;
};

// The 1 MiB view (one raw cell of 1024 x 1023 and zero bytes after it) and its sheet, written
// once and kept for the whole run.
const TSheetFiles& SheetFiles() {
    static const TSheetFiles files;
    return files;
}

exporting::TExportOptions ExportOptions() {
    exporting::TExportOptions options;
    options.Resource = SheetFiles().View;
    options.Sheet = SheetFiles().Sheet;
    options.Force = true;
    return options;
}

void BM_ExportSheet(benchmark::State& state) {
    const exporting::TExportOptions options = ExportOptions();
    std::ostringstream out, err;
    for (auto _ : state)
        if (exporting::RunExport(options, out, err) != 0) state.SkipWithError(err.str().c_str());
}
BENCHMARK(BM_ExportSheet)->Name("BM_ExportSheet/1MiB")->Unit(benchmark::kMillisecond);

void BM_ImportSheet(benchmark::State& state) {
    std::ostringstream out, err;
    if (exporting::RunExport(ExportOptions(), out, err) != 0) {
        state.SkipWithError(err.str().c_str());
        return;
    }
    imp::TImportOptions options;
    options.Into = SheetFiles().View;
    options.Output = SheetFiles().Dir.Join("again.v56");
    options.Inputs = {exporting::SheetJsonName(SheetFiles().Sheet)};
    options.Force = true;
    for (auto _ : state)
        if (imp::RunImport(options, err) != 0) state.SkipWithError(err.str().c_str());
}
BENCHMARK(BM_ImportSheet)->Name("BM_ImportSheet/1MiB")->Unit(benchmark::kMillisecond);

} // namespace
