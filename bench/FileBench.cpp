// Loading against one plain read of the same file, and next-file browsing in small and large
// folders.

#include "bench/BenchInputs.h"
#include "rtl/DirSearch.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using bench::kOneMiB;

// A view of exactly 1 MiB: one raw cell of 1024 x 1023 and zero bytes after its palette block.
// Written once and kept for the whole run.
const std::string& OneMiBView() {
    static const testing_support::TTempDir dir;
    static const std::string name = [] {
        enc::TBytes bytes = bench::OneRawCellView(5);
        bytes.resize(kOneMiB, 0);
        return dir.Write("large.v56", bytes);
    }();
    return name;
}

void BM_ReadFile(benchmark::State& state) {
    const std::string& name = OneMiBView();
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kOneMiB);
        const ssize_t got = ::read(fd, buffer.get(), kOneMiB);
        ::close(fd);
        if (got != static_cast<ssize_t>(kOneMiB)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kOneMiB));
}
BENCHMARK(BM_ReadFile)->Name("BM_ReadFile/1MiB");

void BM_LoadView(benchmark::State& state) {
    const std::string& name = OneMiBView();
    res::TResourceState s;
    for (auto _ : state) {
        s.LoadViewFile(name, false);
        benchmark::DoNotOptimize(s.FileData->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kOneMiB));
}
BENCHMARK(BM_LoadView)->Name("BM_LoadView/1MiB");

// Small views, kFilesWalked in all, in folders of count files each: one folder of 10,000, or
// 100 folders of 100. Made once per folder size and kept for the whole run.
constexpr int kFilesWalked = 10000;

const std::vector<std::unique_ptr<testing_support::TTempDir>>& ViewFolders(int count) {
    static std::map<int, std::vector<std::unique_ptr<testing_support::TTempDir>>> made;
    auto& folders = made[count];
    if (!folders.empty()) return folders;
    enc::TCellSpec cell;
    cell.Width = 16;
    cell.Height = 16;
    cell.Pixels = bench::RandomPixels(std::size_t{cell.Width} * cell.Height, 6);
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    const enc::TBytes bytes = enc::EncodeView(view);
    for (int f = 0; f < kFilesWalked / count; ++f) {
        folders.push_back(std::make_unique<testing_support::TTempDir>());
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "view%05d.v56", i);
            folders.back()->Write(name, bytes);
        }
    }
    return folders;
}

// One "Next >>>" step of a walk under way: the next match, then loading it as a view. When a
// walk reaches its end, one starts in the next folder outside the timing, its first match
// skipped as the viewer skips it. Both folder sizes go through the same 10,000 files in turn,
// so each file comes round as rarely: a walk over only 100 files would find their kernel data
// in the processor's caches, which a user stepping through a folder never does.
void BM_NextFile(benchmark::State& state) {
    const auto& folders = ViewFolders(static_cast<int>(state.range(0)));
    std::size_t folder = 0;
    res::TResourceState s;
    rtl::TSearchRec rec;
    const auto startWalk = [&] {
        folder = (folder + 1) % folders.size();
        rtl::FindFirst(folders[folder]->Path() + "/*.v56", rec);
    };
    startWalk();
    for (auto _ : state) {
        if (rtl::FindNext(rec) != 0) {
            state.PauseTiming();
            startWalk();
            state.ResumeTiming();
            rtl::FindNext(rec);
        }
        s.LoadViewFile(folders[folder]->Join(rec.Name), false);
        benchmark::DoNotOptimize(s.FileData->data());
    }
    rtl::FindClose(rec);
}
BENCHMARK(BM_NextFile)->Arg(100)->Arg(10000);

} // namespace
