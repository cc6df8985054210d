// Hostile surroundings rather than hostile bytes: special files where resources are expected,
// files that change while they are read, folders that cannot be read, an output that cannot be
// written, names at the system's limits, and a run that must fit in little memory. The exporter
// runs as a child under `timeout`, so that a run that blocks fails instead of hanging.

#include "TestFiles.h"
#include "resources/ResourceState.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using testing_support::CountingCell;
using testing_support::ErrorOf;
using testing_support::MakeFifo;
using testing_support::MakeSocket;
using testing_support::Shell;
using testing_support::TRun;
using testing_support::TTempDir;

// Whether this build (and so the exporter beside it) runs under AddressSanitizer.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace {

constexpr int kTimedOut = 124; // what `timeout` returns when the limit is reached

// Runs the exporter with args (shell words), stopped after seconds.
TRun Export(const std::string& args, int seconds = 60) {
    const TRun run =
        Shell("timeout " + std::to_string(seconds) + " " PIXMOOR_EXPORT_BIN " " + args);
    if (run.Status == kTimedOut)
        ADD_FAILURE() << "pixmoor-export " << args << " did not finish within " << seconds << " s";
    return run;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

enc::TBytes SmallView() {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(3, 2), CountingCell(2, 2, 0x0A)}}};
    return enc::EncodeView(v);
}

// A view of one loop whose only raw cell is width x height without pixel bytes: tiny on disk,
// all index 0 when decoded.
enc::TBytes EmptyCellView(std::uint16_t width, std::uint16_t height) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    enc::TViewSpec v;
    v.Loops = {{0, 0, {cell}}};
    return enc::EncodeView(v);
}

// A 70-byte view of 255 loops of 255 cells that all share one width x height raw record.
enc::TBytes PixelBomb(std::uint16_t width, std::uint16_t height) {
    enc::TCellSpec cell;
    cell.Width = width;
    cell.Height = height;
    enc::TViewSpec v;
    v.LoopRecordSize = v.CellRecordSize = 0;
    v.Loops = {{0, 0, {cell}}};
    enc::TBytes bytes = enc::EncodeView(v);
    bytes[2] = bytes[18 + 2] = 255;
    return bytes;
}

std::vector<std::string> NamesUnder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Named pipes, sockets and devices, by name or through a link, and a folder named like a
// resource: each is refused at once with a text that says what it is, wherever the exporter
// meets it. A folder run goes on with the others; a folder search skips them.
TEST(HostileEnvironment, SpecialFilesNeverBlockAndAreNeverRead) {
    TTempDir dir, out;
    const std::string good = dir.Write("good.v56", SmallView());
    const std::string fifo = MakeFifo(dir.Join("fifo.v56"));
    const std::string fifoPal = MakeFifo(dir.Join("fifo.pal"));
    const std::string socket = MakeSocket(dir.Join("socket.v56"));
    const std::string zero = dir.Join("zero.v56");
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_directory(dir.Join("folder.v56"));
    const std::string folder = dir.Join("folder.v56");
    const char* const pipeText = "Not a regular file: a named pipe (FIFO)";
    const struct {
        std::string args;
        int status;
        std::string message;
    } cases[] = {
        {"--info " + fifo, 1, fifo + ": " + pipeText},
        {"--palette " + fifoPal + " --info " + good, 1, fifoPal + ": " + pipeText},
        {"--info " + socket, 1, socket + ": Not a regular file: a socket"},
        {"--info " + zero, 1, zero + ": Not a regular file: a device"},
        {"--view --info /dev/zero", 1, "/dev/zero: Not a regular file: a device"},
        {"--info " + folder, 1, folder + ": File access denied"},
        {"--all " + out.Join("a") + " " + good + " " + fifo, 1, fifo + ": " + pipeText},
        // The folder's search lists only regular files: the pipe, socket, link to a device and
        // the folder are not resources of it.
        {"--all " + out.Join("b") + " " + dir.Path(), 0, "Exported 1 of 1 files"},
    };
    for (const auto& c : cases) {
        const TRun run = Export(c.args, 20);
        EXPECT_EQ(run.Status, c.status) << c.args << "\n" << run.Out;
        EXPECT_TRUE(Contains(run.Out, c.message)) << c.args << "\n" << run.Out;
    }
    EXPECT_EQ(NamesUnder(out.Join("a")), NamesUnder(out.Join("b")));
}

// A 3 GiB file (sparse: it takes no room on disk) holding a small view is refused before it is
// read, at once: resources are small, and a file is read whole.
TEST(HostileEnvironment, HugeFileIsRefusedBeforeReading) {
    TTempDir dir;
    const std::string huge = dir.Write("huge.v56", SmallView());
    ASSERT_EQ(::truncate(huge.c_str(), 3ll << 30), 0);
    const TRun run = Export("--info " + huge, 20);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "pixmoor-export: " + huge +
                           ": File too large: " + std::to_string(3ll << 30) +
                           " bytes, more than the limit of 134217728\n");
    // The limit can be raised, and a file within it is read as before.
    ASSERT_EQ(::truncate(huge.c_str(), 4096), 0);
    EXPECT_EQ(Export("--max-file-size 4096 --info " + huge).Status, 0);
    EXPECT_EQ(Export("--max-file-size 4095 --info " + huge).Status, 1);
}

// A file that shrinks and grows again while it is loaded and shown gives an error or the data
// it had, never a crash: what a read does not deliver is zero, and nothing refers into the file.
TEST(HostileEnvironment, FileChangingSizeWhileReadNeverCrashes) {
    TTempDir dir;
    enc::TViewSpec spec;
    spec.Loops = {{0, 0, {CountingCell(200, 100), CountingCell(120, 90, 0x0A, true)}}};
    const enc::TBytes full = enc::EncodeView(spec);
    const std::string name = dir.Write("v.v56", full);
    std::atomic<bool> stop{false};
    std::thread resizer([&] {
        for (std::size_t n = 0; !stop; n = (n + 997) % full.size())
            if (::truncate(name.c_str(), static_cast<off_t>(n)) != 0 ||
                ::truncate(name.c_str(), static_cast<off_t>(full.size())) != 0)
                break;
    });
    int loaded = 0;
    for (int i = 0; i < 2000; ++i) {
        res::TResourceState s;
        const std::string error = ErrorOf([&] {
            s.LoadViewFile(name, false);
            for (int c = 0; c < 2; ++c)
                if (const auto cell = s.SelectViewCell(0, c)) {
                    res::TCellImage image = s.NewCellImage(cell->Width, cell->Height);
                    s.DecodeViewCell(*cell, image);
                }
        });
        loaded += error.empty();
    }
    stop = true;
    resizer.join();
    RecordProperty("loaded", loaded);
}

// One folder that cannot be read is one input that failed: the others are exported, a summary
// ends the run, and it exits 1. Root reads any folder, so as root the run drops to "nobody".
TEST(HostileEnvironment, UnreadableFolderIsOneFailedInput) {
    TTempDir dir, out;
    std::string asUser;
    if (::geteuid() == 0) {
        if (Shell("command -v setpriv").Status != 0)
            GTEST_SKIP() << "running as root without setpriv: no way to make a folder unreadable";
        asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
        std::filesystem::permissions(out.Path(), std::filesystem::perms::all);
    }
    std::filesystem::create_directory(dir.Join("good"));
    dir.Write("good/a.v56", SmallView());
    std::filesystem::create_directory(dir.Join("locked"));
    dir.Write("locked/b.v56", SmallView());
    std::filesystem::permissions(dir.Join("good"), std::filesystem::perms::all);
    std::filesystem::permissions(dir.Join("locked"), std::filesystem::perms::none);
    const TRun run = Shell("timeout 60 " + asUser + PIXMOOR_EXPORT_BIN + " --all " + out.Join("o") +
                           " " + dir.Join("good") + " " + dir.Join("locked"));
    std::filesystem::permissions(dir.Join("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(
        Contains(run.Out, "pixmoor-export: " + dir.Join("locked") + ": File access denied\n"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exported 1 of 2 files (2 images written)")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "1 failed")) << run.Out;
    EXPECT_TRUE(std::filesystem::exists(out.Join("o/a/loop-0-cell-1.png")));
}

// What cannot be written to standard output fails the run with a message.
TEST(HostileEnvironment, FullStandardOutputFailsTheRun) {
    TTempDir dir, out;
    const std::string view = dir.Write("v.v56", SmallView());
    for (const std::string& args : {"--info " + view, "--all " + out.Path() + " " + view}) {
        const TRun run = Shell("{ timeout 20 " PIXMOOR_EXPORT_BIN " " + args + " >/dev/full; }");
        EXPECT_EQ(run.Status, 1) << args;
        EXPECT_EQ(run.Out, "pixmoor-export: standard output: Disk full\n") << args;
    }
}

// Outputs of one run that lead to the same file are bad usage: exit 2, nothing written, with
// --force too.
TEST(HostileEnvironment, CollidingOutputsAreRefusedBeforeWriting) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", SmallView());
    std::filesystem::create_directory(dir.Join("sub"));
    std::filesystem::create_directory_symlink(dir.Join("sub"), dir.Join("link"));
    const std::string d = dir.Path() + "/";
    const std::string cases[] = {
        "-o " + d + "same.png --sheet " + d + "same.png",
        "--force -o " + d + "same.png --sheet " + d + "same.png",
        "--sheet " + d + "s.png --palette-out " + d + "s.json",
        "-o " + d + "sub/x.png --sheet " + d + "sub/../sub/./x.png",
        "--force --sheet " + d + "link/s.png --palette-out " + d + "sub/s.json",
    };
    for (const std::string& args : cases) {
        const TRun run = Export(args + " " + view);
        EXPECT_EQ(run.Status, 2) << args << "\n" << run.Out;
        EXPECT_TRUE(Contains(run.Out, "would be written twice in one run")) << run.Out;
        EXPECT_EQ(NamesUnder(dir.Path()), (std::vector<std::string>{"link", "sub", "v.v56"}))
            << args;
    }
}

// An output name as long as the system allows: the hidden name it is written under first is
// short whatever the final name's length.
TEST(HostileEnvironment, LongOutputNamesWork) {
    TTempDir dir, out;
    const std::string view = dir.Write("v.v56", SmallView());
    for (const char* ext : {".png", ".bmp", ".gif", ".gpl"}) {
        const std::string name = out.Join(std::string(255 - 4, 'n') + ext);
        const std::string flag = std::string(ext) == ".gpl" ? "--palette-out " : "-o ";
        const TRun run = Export(flag + name + " " + view);
        EXPECT_EQ(run.Status, 0) << ext << "\n" << run.Out;
        EXPECT_TRUE(std::filesystem::exists(name)) << ext;
    }
    EXPECT_EQ(NamesUnder(out.Path()).size(), 4u); // no hidden file left behind
}

// A tiny view whose 65,025 cells share one 8192 x 8192 record would write 65,025 images: a folder
// run refuses it before writing anything of it (no folder either), and exports the others.
TEST(HostileEnvironment, PixelBombInAFolderRunIsRefusedWhole) {
    TTempDir in, out;
    const std::string bomb = in.Write("bomb.v56", PixelBomb(8192, 8192));
    in.Write("good.v56", SmallView());
    const TRun run = Export("--all " + out.Path() + " " + in.Path(), 60);
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "pixmoor-export: " + bomb +
                                      ": Cells too large to export together (4363753881600 "
                                      "pixels, more than the limit of 1073741824)\n"))
        << run.Out;
    EXPECT_EQ(NamesUnder(out.Path()), (std::vector<std::string>{"good", "good/loop-0-cell-0.png",
                                                                "good/loop-0-cell-1.png"}));
    // The limit is the run's to set; each of the two small images counts as 4096 pixels.
    const TRun small = Export("--all " + out.Join("s") + " --max-resource-pixels 8191 --scale 2 " +
                              in.Join("good.v56"));
    EXPECT_EQ(small.Status, 1) << small.Out;
    EXPECT_TRUE(Contains(small.Out, "(8192 pixels, more than the limit of 8191)")) << small.Out;
}

// The same file named by several paths is exported once, into one folder.
TEST(HostileEnvironment, SameFileTwiceIsExportedOnce) {
    TTempDir dir, out;
    std::filesystem::create_directory(dir.Join("good"));
    dir.Write("good/a.v56", SmallView());
    std::filesystem::create_symlink(dir.Join("good/a.v56"), dir.Join("link.v56"));
    const TRun run =
        Shell("cd " + dir.Path() + " && timeout 60 " PIXMOOR_EXPORT_BIN " --all " + out.Path() +
              " good/a.v56 ./good/a.v56 good//a.v56 " + dir.Join("good/a.v56") + " link.v56 good");
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exported 1 of 1 files (2 images written)")) << run.Out;
    EXPECT_EQ(NamesUnder(out.Path()),
              (std::vector<std::string>{"a", "a/loop-0-cell-0.png", "a/loop-0-cell-1.png"}));
}

// A run that fails part way through a resource counts the images it did write.
TEST(HostileEnvironment, SummaryCountsWhatWasWritten) {
    TTempDir in, out;
    in.Write("v.v56", SmallView());
    ASSERT_EQ(Export("--all " + out.Path() + " " + in.Path()).Status, 0);
    std::filesystem::remove(out.Join("v/loop-0-cell-0.png"));
    const TRun again = Export("--all " + out.Path() + " " + in.Path());
    EXPECT_EQ(again.Status, 1) << again.Out;
    EXPECT_TRUE(Contains(again.Out, "File exists: use --force to overwrite")) << again.Out;
    EXPECT_TRUE(Contains(again.Out, "Exported 0 of 1 files (1 images written)")) << again.Out;
    EXPECT_TRUE(std::filesystem::exists(out.Join("v/loop-0-cell-0.png")));
}

namespace {

// Exports the folder in on one thread and on many, each under an address-space limit of limitMiB
// with flags; both must export all files of it and write the same names. Both run on two
// processors: the exporter keeps an allocator arena (64 MiB of address space) for each processor
// it may run on, which would otherwise make the limit's room depend on the machine.
void ExpectSameOnOneAndMany(const TTempDir& in, int files, int many, int limitMiB,
                            const std::string& flags) {
    TTempDir out1, outMany;
    const std::string limit = "ulimit -v " + std::to_string(limitMiB * 1024) + "; taskset -c 0,1 ";
    const std::string run = limit + "timeout 300 " PIXMOOR_EXPORT_BIN " " + flags + " ";
    const TRun one = Shell(run + "-j 1 --all " + out1.Path() + " " + in.Path());
    const TRun several =
        Shell(run + "-j " + std::to_string(many) + " --all " + outMany.Path() + " " + in.Path());
    ASSERT_NE(one.Status, kTimedOut) << "the run on one thread did not finish within 300 s";
    ASSERT_NE(several.Status, kTimedOut)
        << "the run on " << many << " threads did not finish within 300 s";
    EXPECT_EQ(one.Status, 0) << one.Out;
    EXPECT_EQ(several.Status, 0) << several.Out;
    const std::string all = std::to_string(files);
    EXPECT_TRUE(Contains(several.Out, "Exported " + all + " of " + all + " files")) << several.Out;
    EXPECT_EQ(NamesUnder(out1.Path()), NamesUnder(outMany.Path()));
}

} // namespace

// Under a limit on its memory, a folder run of large cells exports as much on many threads as
// on one: the threads share one budget for the cells they hold, and wait rather than exceed it.
TEST(HostileEnvironment, ThreadCountDoesNotChangeWhatFitsInMemory) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow "
                        "memory, so the exporter cannot start under an address-space limit";
    TTempDir in;
    for (int i = 0; i < 8; ++i)
        in.Write("c" + std::to_string(i) + ".v56", EmptyCellView(4096, 4096));
    // A thread holds about 50 MiB for a 16 Mi-pixel cell; eight holding one each, with their
    // stacks and allocator arenas, would not fit in 400 MiB of address space.
    ExpectSameOnOneAndMany(in, 8, 8, 400, "");
}

// The files a folder run reads count in the same budget as the cells: sixteen files of 48 MiB
// (sparse, one small cell each) held on sixteen threads at once, read or waiting, would not fit
// in the address space that one thread needs, yet the run exports all of them as on one thread.
// The budget holds exactly two files, so that a thread's export never fits beside another's file
// and it has to let go and read again: a thread that waited holding its file would not fit.
TEST(HostileEnvironment, FilesReadCountInTheMemoryBudget) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow "
                        "memory, so the exporter cannot start under an address-space limit";
    TTempDir in;
    for (int i = 0; i < 16; ++i) {
        const std::string name = in.Write("f" + std::to_string(i) + ".v56", EmptyCellView(4, 4));
        std::filesystem::resize_file(name, 48u << 20);
    }
    ExpectSameOnOneAndMany(in, 16, 16, 450, "--cell-memory 100663296");
}
