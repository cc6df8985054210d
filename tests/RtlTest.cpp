#include "TestFiles.h"
#include "rtl/DirSearch.h"
#include "rtl/File.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

using namespace rtl;
using testing_support::TTempDir;

TEST(IoError, TextsByCode) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {32, "I/O error 32"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(IoErrorText(code), text) << code;
}

TEST(IoError, OperatingSystemErrorsMapOntoTheTable) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},       {EROFS, 5},  {EIO, EIO},
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(IoErrorCodeFromErrno(err), code) << err;
}

TEST(File, MissingFileAndFolderRaiseTheirErrors) {
    TTempDir dir;
    try {
        TFile f(dir.Join("nothing.v56"));
        FAIL() << "opened a missing file";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
    try {
        TFile f(dir.Path());
        FAIL() << "opened a folder";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "File access denied");
    }
}

// The file layer asks for reading only: a file that cannot be opened for writing still opens.
// A running program's own file is such a file (writing to it fails with "text file busy").
TEST(File, OpensFilesThatRefuseWriting) {
    TFile f("/proc/self/exe");
    char magic[4] = {};
    ASSERT_EQ(f.BlockRead(magic, 4), 4u);
    EXPECT_EQ(std::string(magic + 1, 3), "ELF");
}

TEST(File, ShortReadsAndPositions) {
    TTempDir dir;
    TFile f(dir.Write("five", {1, 2, 3, 4, 5}));
    EXPECT_EQ(f.FileSize(), 5);
    f.Seek(3);
    std::uint8_t buf[8] = {};
    EXPECT_EQ(f.BlockRead(buf, 8), 2u);
    EXPECT_EQ(buf[0], 4);
    EXPECT_EQ(f.FilePos(), 5);
    f.Seek(100);
    EXPECT_EQ(f.BlockRead(buf, 1), 0u);
    EXPECT_THROW(f.Seek(-1), EInOutError);
}

TEST(Path, Splitting) {
    struct Case {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/res/0.v56", "/data/res/", "0.v56", ".v56"},
        {"0.v56", "", "0.v56", ".v56"},
        {"/data/res.d/noext", "/data/res.d/", "noext", ""},
        {"/a/b.tar.gz", "/a/", "b.tar.gz", ".gz"},
        {"/a/", "/a/", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
        EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    }
}

TEST(DirSearch, WildcardsIgnoreCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"a.v56", "*.v56", true},  {"A.V56", "*.v56", true}, {"a.v56.bak", "*.v56", false},
        {"a.p56", "*.v56", false}, {"noext", "*", true},     {"x.dat", "*.DAT", true},
        {"ab", "a?", true},        {"a", "a?", false},       {"v56", "*.v56", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

namespace {
std::set<std::string> FindAll(const std::string& mask) {
    std::set<std::string> found;
    TSearchRec rec;
    for (int r = FindFirst(mask, rec); r == 0; r = FindNext(rec))
        found.insert(rec.Name);
    FindClose(rec);
    return found;
}
} // namespace

TEST(DirSearch, OrdinaryFilesOnly) {
    TTempDir dir;
    for (const char* name : {"a.v56", "B.V56", "c.p56", ".hidden.v56", "noext"})
        dir.Write(name, {0});
    std::filesystem::create_directory(dir.Join("folder.v56"));
    std::filesystem::create_symlink(dir.Join("folder.v56"), dir.Join("link.v56"));
    EXPECT_EQ(FindAll(dir.Path() + "/*.v56"), (std::set<std::string>{"a.v56", "B.V56"}));
    EXPECT_EQ(FindAll(dir.Path() + "/*"),
              (std::set<std::string>{"a.v56", "B.V56", "c.p56", "noext"}));
    EXPECT_TRUE(FindAll(dir.Path() + "/*.pal").empty());
    TSearchRec rec;
    EXPECT_EQ(FindFirst(dir.Join("missing/*.v56"), rec), 2);
}
