#include "TestFiles.h"
#include "rtl/DirSearch.h"
#include "rtl/File.h"
#include "rtl/FileError.h"
#include "rtl/IoError.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <set>
#include <sys/stat.h>

using namespace rtl;
using testing_support::TTempDir;

TEST(IoError, TextsByCode) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},     {3, "Invalid filename"}, {4, "Too many open files"},
        {5, "File access denied"}, {101, "Disk full"},      {32, "I/O error 32"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(IoErrorText(code), text) << code;
}

TEST(IoError, OperatingSystemErrorsMapOntoTheTable) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
        {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},       {EROFS, 5},  {ENOSPC, 101},
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(IoErrorCodeFromErrno(err), code) << err;
}

// A system error the table does not name shows its own number, never a text of the table: a
// read error (EIO, 5) is not "File access denied", an unreachable network (101) not "Disk full".
TEST(IoError, OtherSystemErrorsShowTheirOwnNumber) {
    const std::set<int> mapped = {ENOENT, ENOTDIR, ENAMETOOLONG, EINVAL, ELOOP, EMFILE,
                                  ENFILE, EACCES,  EPERM,        EISDIR, EROFS, ENOSPC};
    for (int err = 1; err < 134; ++err) {
        if (mapped.contains(err)) continue;
        EXPECT_EQ(EInOutError(IoErrorCodeFromErrno(err)).what(), "I/O error " + std::to_string(err))
            << err;
    }
    EXPECT_STREQ(EInOutError(IoErrorCodeFromErrno(EIO)).what(), "I/O error 5");
    EXPECT_STREQ(EInOutError(IoErrorCodeFromErrno(ENETUNREACH)).what(), "I/O error 101");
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

// The error of a file keeps the system's own number beside the table's text: a name through a
// regular file is "Invalid filename" and ENOTDIR, not a number rebuilt from the text. A refusal
// of the run time's own (a named pipe) has no system number; a folder is refused as EACCES.
TEST(FileError, CarriesTheFileTheTextAndTheSystemsErrno) {
    TTempDir dir;
    const std::string plain = dir.Write("plain.v56", {1, 2, 3});
    const std::string fifo = dir.Join("pipe.v56");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct TCase {
        std::string Name;
        const char* Text;
        int Errno;
    };
    const TCase cases[] = {
        {dir.Join("nothing.v56"), "File not found", ENOENT},
        {plain + "/inside.v56", "Invalid filename", ENOTDIR},
        {dir.Path(), "File access denied", EACCES},
        {fifo, "Not a regular file: a named pipe (FIFO)", 0},
    };
    for (const TCase& c : cases) {
        try {
            ForFile(c.Name, [&] { TFile f(c.Name); });
            ADD_FAILURE() << "opened " << c.Name;
        } catch (const EFileError& e) {
            EXPECT_EQ(e.File, c.Name);
            EXPECT_STREQ(e.what(), c.Text) << c.Name;
            EXPECT_EQ(e.Errno, c.Errno) << c.Name;
        }
    }
}

// An error that already names its file keeps it; what is no I/O error keeps its text, or gets
// the texts the window shows for running out of memory and for what is no exception.
TEST(FileError, OtherErrorsAsErrorsOfTheFile) {
    const std::pair<std::exception_ptr, EFileError> cases[] = {
        {std::make_exception_ptr(EFileError("inner.png", "Disk full", ENOSPC)),
         EFileError("inner.png", "Disk full", ENOSPC)},
        {std::make_exception_ptr(std::runtime_error("Broken")), EFileError("outer", "Broken")},
        {std::make_exception_ptr(std::bad_alloc()), EFileError("outer", "Out of memory")},
        {std::make_exception_ptr(42), EFileError("outer", "Unknown error")},
    };
    for (const auto& [raised, expected] : cases) {
        const EFileError e = FileErrorOf("outer", raised);
        EXPECT_EQ(e.File, expected.File);
        EXPECT_STREQ(e.what(), expected.what());
        EXPECT_EQ(e.Errno, expected.Errno) << expected.what();
    }
}

// Only a regular file is opened. Anything else is refused at once, without blocking and before
// a byte is read, with a text that says what it is: a named pipe without a writer would
// otherwise block the open forever, and a device would be read as data.
TEST(File, RefusesWhatIsNotARegularFile) {
    TTempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir.Join("zero.v56"));
    std::filesystem::create_symlink(testing_support::MakeFifo(dir.Join("pipe")),
                                    dir.Join("link-to-pipe.pal"));
    const struct {
        std::string name, text;
    } cases[] = {
        {testing_support::MakeFifo(dir.Join("fifo.v56")),
         "Not a regular file: a named pipe (FIFO)"},
        {dir.Join("link-to-pipe.pal"), "Not a regular file: a named pipe (FIFO)"},
        {testing_support::MakeSocket(dir.Join("socket.p56")), "Not a regular file: a socket"},
        {dir.Join("zero.v56"), "Not a regular file: a device"},
        {"/dev/null", "Not a regular file: a device"},
        {dir.Path(), "File access denied"},
    };
    for (const auto& c : cases) {
        const testing_support::TFifoWatchdog watchdog(
            std::filesystem::is_fifo(c.name) ? c.name : dir.Join("pipe"), std::chrono::seconds(10));
        EXPECT_EQ(testing_support::ErrorOf([&] { TFile f(c.name); }), c.text) << c.name;
        EXPECT_FALSE(watchdog.Fired()) << "opening " << c.name << " did not return within 10 s";
        EXPECT_FALSE(IsRegularFile(c.name)) << c.name;
    }
    EXPECT_TRUE(IsRegularFile(dir.Write("file.v56", {1})));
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

TEST(Printable, ControlCharactersAndInvalidUtf8AreEscaped) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"walker.v56", "walker.v56"},
        {"caf\xc3\xa9 \xe2\x82\xac.v56", "caf\xc3\xa9 \xe2\x82\xac.v56"}, // é and € stay
        // A backslash is doubled: an escape in the name differs from one written for it.
        {"a\\b.v56", "a\\\\b.v56"},
        {"lit\\nback.v56", "lit\\\\nback.v56"},
        {"real\nback.v56", "real\\nback.v56"},
        // Line and paragraph separators end lines where text is split (splitlines, Qt).
        {"a\u2028Exported 99 of 99 files", "a\\u2028Exported 99 of 99 files"},
        {"b\u2029c", "b\\u2029c"},
        // Characters that reorder the text around them: missing-\u202egnp.v56 would show as
        // missing-65v.png.
        {"missing-\u202egnp.v56", "missing-\\u202Egnp.v56"},
        {"\u202a\u202b\u202c\u202d", "\\u202A\\u202B\\u202C\\u202D"},
        {"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"\u200e\u200f\u061c", "\\u200E\\u200F\\u061C"},
        {"\u2027\u202f\u2065\u206a", "\u2027\u202f\u2065\u206a"}, // their neighbours stay
        {"x\nExported 9 of 9 files", "x\\nExported 9 of 9 files"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"tab\there\rback", "tab\\there\\rback"},
        {std::string("nul\0.v56", 8), "nul\\x00.v56"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b"
         "31m",
         "c1\\u009B31m"},                      // U+009B, the one-character escape
        {"latin1 caf\xe9", "latin1 caf\\xe9"}, // not UTF-8
        {"cut \xe2\x82", "cut \\xe2\\x82"},    // a sequence cut short
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtl::Printable(c.name), c.shown) << c.shown;
}
