// The exporter run as a child process: its peak resident memory, as the kernel counts it, for a
// file that asks for a 4 GiB cell and for the view of 255 x 255 shared cells, against the same
// exporter showing a 1-pixel cell.

#include "TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testing_support::CountingCell;
using testing_support::TTempDir;

extern char** environ;

namespace {

struct TChild {
    int Status = -1;
    long MaxRssKiB = 0;
};

// Runs the exporter with args, its output thrown away.
TChild RunExporter(std::vector<std::string> args) {
    args.insert(args.begin(), PIXMOOR_EXPORT_BIN);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return {};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

} // namespace

TEST(ExporterMemory, PeakResidentMemoryStaysNearThatOfATinyCell) {
    TTempDir dir;
    enc::TViewSpec tiny;
    tiny.Loops = {{0, 0, {CountingCell(1, 1)}}};
    const std::string tinyName = dir.Write("tiny.v56", enc::EncodeView(tiny));

    enc::TCellSpec huge;
    huge.Width = huge.Height = 65535;
    enc::TViewSpec hugeView;
    hugeView.Loops = {{0, 0, {huge}}};
    const std::string hugeName = dir.Write("huge.v56", enc::EncodeView(hugeView));

    enc::TViewSpec many;
    many.LoopRecordSize = many.CellRecordSize = 0;
    many.Loops = {{0, 0, {CountingCell(16, 16, 0x0A, true)}}};
    enc::TBytes manyBytes = enc::EncodeView(many);
    manyBytes[2] = manyBytes[18 + 2] = 255;
    const std::string manyName = dir.Write("many.v56", manyBytes);

    const std::string out = dir.Join("out.bmp");
    const TChild baseline = RunExporter({"-o", out, tinyName});
    ASSERT_EQ(baseline.Status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--force", "-o", out, hugeName}, 1},
        {{"--loop", "254", "--cell", "254", "--force", "-o", out, manyName}, 0},
    };
    // A refused 4 GiB cell, or one of 65025 cells, costs what a 1-pixel cell costs, give or take
    // a few MiB of allocator and loader noise.
    for (const Case& c : cases) {
        const TChild run = RunExporter(c.args);
        EXPECT_EQ(run.Status, c.status) << c.args.back();
        EXPECT_LT(run.MaxRssKiB, baseline.MaxRssKiB + 8 * 1024) << c.args.back();
    }
}

// A 3 GiB file (sparse) holding a small view: its size decides nothing of the memory used.
TEST(ExporterMemory, HugeFileCostsNoMoreThanItsRefusal) {
    TTempDir dir;
    enc::TViewSpec view;
    view.Loops = {{0, 0, {CountingCell(8, 8)}}};
    const std::string name = dir.Write("huge.v56", enc::EncodeView(view));
    ASSERT_EQ(::truncate(name.c_str(), 3ll << 30), 0);
    const TChild run = RunExporter({"--info", name});
    EXPECT_EQ(run.Status, 1);
    EXPECT_LT(run.MaxRssKiB, 64 * 1024);
}
