#include "exporting/Folder.h"

#include "ExportSupport.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

using namespace export_testing;
using testing_support::TTempDir;

namespace {

// A view of two loops (2 cells and 1 cell) whose pixels all carry the value seed.
enc::TBytes SeededView(std::uint8_t seed) {
    return ViewOf({{0,
                    0,
                    {RawCell(2, 2, std::vector<std::uint8_t>(4, seed)),
                     RawCell(1, 3, {seed, 1, 2}, 0, 1, -1)}},
                   {0, 0, {RawCell(3, 1, {seed, seed, 0})}}});
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// One broken file among good ones: the good ones are all written, the broken one is named with
// its error, the run exits 1 and says so in its summary. Folders are searched for .v56 and .p56
// in any case; other files are left alone.
TEST(FolderExport, BrokenFileAmongGoodOnes) {
    TTempDir in, out;
    in.Write("walk.v56", SeededView(40));
    in.Write("TITLE.P56", PictureOf({RawCell(2, 1, {5, 6}), RawCell(0, 0, {})}));
    const std::string broken = in.Write("broken.v56", {1, 0, 3});
    in.Write("notes.txt", {1, 2, 3});
    const std::string missing = in.Join("gone.v56");
    const TRun run = Export("--all " + out.Path() + " --gif " + in.Path() + " " + missing);
    EXPECT_EQ(run.Status, 1) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "pixmoor-export: " + broken +
                                      ": View header lies outside the file data\n"))
        << run.Out;
    EXPECT_TRUE(Contains(run.Out, "pixmoor-export: " + missing + ": File not found\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exported 2 of 4 files (7 images written)")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "2 failed")) << run.Out;

    std::vector<std::string> names;
    for (const auto& [name, bytes] : FilesUnder(out.Path()))
        names.push_back(name);
    // The picture's empty cell has no PNG, but keeps its frame in the animation.
    EXPECT_EQ(names, std::vector<std::string>({"TITLE/cell-0.png", "TITLE/cells.gif",
                                               "walk/loop-0-cell-0.png", "walk/loop-0-cell-1.png",
                                               "walk/loop-0.gif", "walk/loop-1-cell-0.png",
                                               "walk/loop-1.gif"}));
    EXPECT_EQ(ReadPng(out.Join("walk/loop-0-cell-1.png")).Pixels,
              std::vector<std::uint8_t>({40, 1, 2}));
    EXPECT_EQ(ReadGif(out.Join("TITLE/cells.gif")).Frames.size(), 2u);
}

// A resource that would give no image is never counted as exported: it warns, naming the file
// (with the hint where the file reads cleanly with the standalone prefix skipped), makes no
// folder, and the summary counts it; --strict fails the run. With --standalone the same file
// gives its images.
TEST(FolderExport, ResourceWithNoImageWarns) {
    TTempDir in, out;
    const std::string standalone = in.Write("s.v56", enc::StandaloneView(SeededView(9), 0x10));
    const std::string blank = in.Write("blank.v56", ViewOf({{0, 0, {RawCell(0, 0, {})}}}));
    in.Write("walk.v56", SeededView(40));
    const std::string warning = ": warning: no image to export (no cell has pixels)";
    for (const bool strict : {false, true}) {
        const std::string folder = out.Join(strict ? "strict" : "plain");
        const TRun run = Export("--all " + folder + (strict ? " --strict " : " ") + in.Path());
        EXPECT_EQ(run.Status, strict ? 1 : 0) << run.Out;
        EXPECT_TRUE(Contains(run.Out, "pixmoor-export: " + standalone + warning +
                                          "; this file seems to carry the standalone prefix: "
                                          "use --standalone\n"))
            << run.Out;
        EXPECT_TRUE(Contains(run.Out, "pixmoor-export: " + blank + warning + "\n")) << run.Out;
        EXPECT_TRUE(Contains(run.Out, "Exported 1 of 3 files (3 images written)")) << run.Out;
        EXPECT_TRUE(Contains(run.Out, ", 2 with no image\n")) << run.Out;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"walk"});
    }
    const TRun prefixed = Export("--all " + out.Join("prefixed") + " --standalone " + standalone);
    EXPECT_EQ(prefixed.Status, 0) << prefixed.Out;
    EXPECT_TRUE(Contains(prefixed.Out, "Exported 1 of 1 files (3 images written)")) << prefixed.Out;
}

// The progress bar shows files done, total and rate on a terminal (here a pseudo-terminal made
// by script(1)), and nothing of it reaches stderr when that is not a terminal.
TEST(FolderExport, ProgressBarOnlyOnATerminal) {
    TTempDir in, out1, out2;
    for (int i = 0; i < 3; ++i)
        in.Write("v" + std::to_string(i) + ".v56", SeededView(static_cast<std::uint8_t>(i)));
    const TRun plain = Export("--all " + out1.Path() + " " + in.Path());
    ASSERT_EQ(plain.Status, 0) << plain.Out;
    EXPECT_FALSE(Contains(plain.Out, "\r")) << plain.Out;
    EXPECT_FALSE(Contains(plain.Out, "files/s")) << plain.Out;

    // A pseudo-terminal, where the system can give one.
    if (Shell("script -qec true /dev/null").Status != 0)
        GTEST_SKIP() << "script(1) cannot open a pseudo-terminal here: the bar is not tested";
    const TRun terminal = Shell("script -qec '" + std::string(PIXMOOR_EXPORT_BIN) + " --all " +
                                out2.Path() + " " + in.Path() + "' /dev/null");
    ASSERT_EQ(terminal.Status, 0) << terminal.Out;
    EXPECT_TRUE(Contains(terminal.Out, "] 3/3 files")) << terminal.Out;
    EXPECT_TRUE(Contains(terminal.Out, "files/s")) << terminal.Out;
    EXPECT_EQ(FilesUnder(out1.Path()), FilesUnder(out2.Path()));
}

// The thread count changes nothing in what is written; a second run into the same folder
// overwrites nothing without --force.
TEST(FolderExport, OneOrTwoThreadsWriteIdenticalFiles) {
    TTempDir in, out1, out2;
    for (int i = 0; i < 12; ++i)
        in.Write("v" + std::to_string(i) + ".v56", SeededView(static_cast<std::uint8_t>(i * 20)));
    const std::string common = " --gif --transparent --scale 2 " + in.Path();
    ASSERT_EQ(Export("--all " + out1.Path() + " -j 1" + common).Status, 0);
    ASSERT_EQ(Export("-j 2 --all " + out2.Path() + common).Status, 0);
    const auto files = FilesUnder(out1.Path());
    EXPECT_EQ(files.size(), 12u * 5);
    EXPECT_EQ(files, FilesUnder(out2.Path()));

    const TRun again = Export("--all " + out1.Path() + " -j 2" + common);
    EXPECT_EQ(again.Status, 1);
    EXPECT_TRUE(Contains(again.Out, "File exists: use --force to overwrite")) << again.Out;
    EXPECT_EQ(FilesUnder(out1.Path()), files);
    EXPECT_EQ(Export("--force --all " + out1.Path() + common).Status, 0);
}

// The names that appear in a folder while it is watched: created in place, or moved in whole.
class TFolderWatch {
  public:
    explicit TFolderWatch(const std::string& folder) : Handle(::inotify_init1(IN_NONBLOCK)) {
        if (Handle < 0 || ::inotify_add_watch(Handle, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            throw std::runtime_error("cannot watch " + folder);
    }
    ~TFolderWatch() { ::close(Handle); }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    std::vector<std::string> Created, MovedIn;

    // Collects the events so far.
    void Read() {
        alignas(inotify_event) char buf[64 * 1024];
        for (ssize_t n; (n = ::read(Handle, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                (e->mask & IN_CREATE ? Created : MovedIn).push_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        std::sort(MovedIn.begin(), MovedIn.end());
    }

  private:
    int Handle;
};

// An interrupted run must leave no half-written image under a final name: every file is
// written under a hidden name and only renamed to its final name once whole. Watching the
// folders shows it: no final name is ever created in place.
TEST(FolderExport, FilesAppearOnlyWholeUnderTheirFinalNames) {
    TTempDir in, out;
    const std::string view = in.Write("walk.v56", SeededView(9));
    std::filesystem::create_directory(out.Join("walk"));
    TFolderWatch single(out.Path()), folder(out.Join("walk"));
    for (const std::string& args :
         {"-o " + out.Join("a.png"), "-o " + out.Join("a.gif"), "-o " + out.Join("a.bmp"),
          "--sheet " + out.Join("s.png"), "--palette-out " + out.Join("p.gpl"),
          "--gif --all " + out.Path()})
        ASSERT_EQ(Export(args + " " + view).Status, 0) << args;
    single.Read();
    folder.Read();
    EXPECT_EQ(single.MovedIn,
              std::vector<std::string>({"a.bmp", "a.gif", "a.png", "p.gpl", "s.json", "s.png"}));
    EXPECT_EQ(folder.MovedIn,
              std::vector<std::string>({"loop-0-cell-0.png", "loop-0-cell-1.png", "loop-0.gif",
                                        "loop-1-cell-0.png", "loop-1.gif"}));
    for (const auto* watch : {&single, &folder})
        for (const std::string& name : watch->Created)
            EXPECT_EQ(name[0], '.') << name << " was created under its final name";
}

// A folder given with its slash names its files with one slash, as given without it.
TEST(FolderExport, FolderWithItsSlashNamesFilesOnce) {
    TTempDir in, out;
    const std::string view = in.Write("walk.v56", SeededView(9));
    ASSERT_EQ(Export("--all " + out.Path() + "/ " + view).Status, 0);
    const TRun again = Export("--all " + out.Path() + "/ " + view);
    EXPECT_EQ(again.Status, 1);
    EXPECT_NE(again.Out.find(out.Join("walk/loop-0-cell-0.png") + ": File exists"),
              std::string::npos)
        << again.Out;
    EXPECT_EQ(again.Out.find("//"), std::string::npos) << again.Out;
}

// Output folders are named after the files and never shared; a name made unique still fits in a
// file name, cut at the start of a character.
TEST(FolderExport, OutputFolderNamesAreUnique) {
    const std::string stem(251, 's');
    const std::string wide = std::string(252, 'w');
    const std::string cut = wide + "\xc3\xa9x"; // 255 bytes; "-2" would split its é
    const struct {
        std::vector<std::string> files, names;
    } cases[] = {
        {{"a/hero.v56", "a/title.p56"}, {"hero", "title"}},
        {{"a/hero.v56", "a/hero.p56", "b/x.v56"}, {"hero.v56", "hero.p56", "x"}},
        {{"a/hero.v56", "b/hero.v56", "c/hero.V56"}, {"hero.v56", "hero.v56-2", "hero.V56"}},
        {{"a/..v56", "a/.v56"}, {"..v56", ".v56"}},
        {{"a/" + stem + ".v56", "b/" + stem + ".v56", "c/" + stem + ".v56"},
         {stem + ".v56", stem + ".v-2", stem + ".v-3"}},
        {{"a/" + cut, "b/" + cut, "c/" + cut}, {cut, wide + "-2", wide + "-3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exporting::OutputFolderNames(c.files), c.names);
}

// Folders give their .v56 and .p56 files (any case) sorted by name; a file named twice counts
// once; a file given by name is taken whatever its extension.
TEST(FolderExport, CollectResources) {
    TTempDir dir;
    for (const char* name : {"b.P56", "a.v56", "c.V56", "d.pal", ".hidden.v56", "e.v56.bak"})
        dir.Write(name, {0});
    const std::string d = dir.Path();
    const exporting::TCollected collected =
        exporting::CollectResources({d, d + "/a.v56", d + "/./a.v56", d + "/d.pal"});
    EXPECT_EQ(collected.Files,
              std::vector<std::string>({d + "/a.v56", d + "/b.P56", d + "/c.V56", d + "/d.pal"}));
    EXPECT_TRUE(collected.Failures.empty());
    EXPECT_EQ(collected.Skipped, 1u); // .hidden.v56
}

// What a folder holds under a resource's name but is not taken (hidden files, links to nothing
// or in a loop, FIFOs, folders) is counted in the summary; three files of one long name all get
// folders of their own.
TEST(FolderExport, SkippedEntriesAreCountedAndLongNamesFit) {
    TTempDir in, out;
    const enc::TBytes view = ViewOf({{0, 0, {RawCell(1, 1, {1})}}});
    in.Write("a.v56", view);
    in.Write(".hidden.v56", view);
    std::filesystem::create_symlink(in.Join("nowhere.v56"), in.Join("dangling.v56"));
    std::filesystem::create_symlink(in.Join("loop2.v56"), in.Join("loop1.v56"));
    std::filesystem::create_symlink(in.Join("loop1.v56"), in.Join("loop2.v56"));
    testing_support::MakeFifo(in.Join("pipe.p56"));
    std::filesystem::create_directory(in.Join("folder.v56"));
    const std::string stem(251, 's');
    std::string files;
    for (const char* sub : {"x", "y", "z"}) {
        std::filesystem::create_directory(in.Join(sub));
        files += " " + in.Write(std::string(sub) + "/" + stem + ".v56", view);
    }
    const TRun run = Export("--all " + out.Path() + " " + in.Path() + files);
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exported 4 of 4 files (4 images written) in ")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, " s, 6 skipped (hidden, or not an ordinary file)\n")) << run.Out;
    EXPECT_TRUE(std::filesystem::exists(out.Join(stem + ".v-3/loop-0-cell-0.png")));
}

// Each image counts at least 4096 pixels against --max-resource-pixels, so that a resource of
// many tiny cells is bounded too; the report says how many images each resource made.
TEST(FolderExport, ImagesPerResourceAreCountedAndBounded) {
    TTempDir dir;
    std::vector<enc::TLoopSpec> loops(3);
    for (auto& loop : loops)
        loop.Cells = std::vector<enc::TCellSpec>(4, RawCell(1, 1, {1}));
    const std::string view = dir.Write("tiny.v56", ViewOf(loops));
    const std::string picture = dir.Write("one.p56", PictureOf({RawCell(2, 2, {1, 2, 3, 4})}));
    const TRun refused = Export("--max-resource-pixels 49151 --all " + dir.Join("a") + " " + view);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_TRUE(Contains(refused.Out, "Cells too large to export together (49152 pixels, more "
                                      "than the limit of 49151)"))
        << refused.Out;
    const TRun run =
        Export("--max-resource-pixels 49152 --all " + dir.Join("b") + " " + view + " " + picture);
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_TRUE(Contains(run.Out, view + ": 12 images\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, picture + ": 1 images\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exported 2 of 2 files (13 images written)")) << run.Out;
}
