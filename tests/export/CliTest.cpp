#include "ExportSupport.h"
#include "exporting/Formats.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace export_testing;
using testing_support::ReadAll;
using testing_support::TTempDir;

// The same request in any order of flags writes the same bytes.
TEST(ExportCli, FlagsInAnyOrder) {
    TTempDir dir;
    const std::string view =
        dir.Write("v.v56", ViewOf({{0, 0, {RawCell(2, 1, {1, 2}, 1), RawCell(1, 1, {3})}}}));
    const std::string orders[] = {
        "--scale 2 --transparent --delay 50 -o " + dir.Join("a.gif") + " " + view,
        view + " -o " + dir.Join("b.gif") + " --delay 50 --transparent --scale 2",
        "--delay=50 " + view + " --scale=2 --output " + dir.Join("c.gif") + " --transparent"};
    for (const std::string& args : orders)
        ASSERT_EQ(Export(args).Status, 0) << args;
    EXPECT_EQ(ReadAll(dir.Join("a.gif")), ReadAll(dir.Join("b.gif")));
    EXPECT_EQ(ReadAll(dir.Join("a.gif")), ReadAll(dir.Join("c.gif")));
}

// Every output's name is checked before any work: a sheet whose JSON's name is too long for the
// file system, or an output in a folder that is not there, writes nothing at all.
TEST(ExportCli, OutputNamesCheckedBeforeAnyWork) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const std::string sheet = dir.Join(std::string(251, 's') + ".png"); // its JSON: 256 bytes
    const std::string cases[][2] = {
        {"--sheet " + sheet, std::string(251, 's') + ".json: Invalid filename"},
        {"-o " + dir.Join("a.png") + " --sheet " + dir.Join("none/s.png"),
         "none/s.png: The folder to write it in does not exist"},
    };
    for (const auto& [args, error] : cases) {
        const TRun run = Export(args + " " + view);
        EXPECT_EQ(run.Status, 1) << args;
        EXPECT_NE(run.Out.find(error), std::string::npos) << run.Out;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << args << ": something was written";
    }
}

// Bad usage exits with 2 before anything is read or written.
TEST(ExportCli, BadUsageExitsWith2) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const std::string out = dir.Join("out");
    const std::string cases[] = {
        "--scale 17 -o " + out + ".png " + view,
        "--scale 0 -o " + out + ".png " + view,
        "--scale 2 -o " + out + ".bmp " + view,
        "--transparent -o " + out + ".bmp " + view,
        "-o " + out + ".jpg " + view,
        "--sheet " + out + ".gif " + view,
        "--palette-out " + out + ".txt " + view,
        "--delay -1 -o " + out + ".gif " + view,
        "--gif -o " + out + ".gif " + view,
        "-j 2 -o " + out + ".png " + view,
        "--all " + out,
        "--all " + out + " -j 0 " + view,
        "--all " + out + " -j 65 " + view,
        "--all " + out + " --loop 1 " + view,
        "--all " + out + " -o " + out + ".png " + view,
        "-o " + out + ".png " + view + " " + view,
        "-o " + out + ".png",
        view,
    };
    for (const std::string& args : cases) {
        const TRun run = Export(args);
        EXPECT_EQ(run.Status, 2) << args << "\n" << run.Out;
    }
    // Only the view itself is in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Whole numbers are decimal: a leading zero means nothing, and any other form is bad usage
// that names the flag.
TEST(ExportCli, NumbersAreDecimal) {
    TTempDir dir;
    std::vector<enc::TLoopSpec> loops;
    for (std::uint16_t width = 1; width <= 12; ++width)
        loops.push_back({0, 0, {RawCell(width, 1, std::vector<std::uint8_t>(width, 1))}});
    const std::string view = dir.Write("v.v56", ViewOf(loops));
    ASSERT_EQ(Export("--loop 010 --scale 02 -o " + dir.Join("a.png") + " " + view).Status, 0);
    EXPECT_EQ(ReadPng(dir.Join("a.png")).Width, 22u); // loop 10 (11 pixels wide), twice
    ASSERT_EQ(Export("--scale 010 -o " + dir.Join("b.png") + " " + view).Status, 0);
    EXPECT_EQ(ReadPng(dir.Join("b.png")).Height, 10u);

    const std::string bad[][2] = {
        {"--scale", "0x4"}, {"--scale", "+4"},       {"--scale", "4.0"},    {"--loop", "1e1"},
        {"--delay", "0b1"}, {"--max-pixels", "0o7"}, {"--thumbnail", "-0"},
    };
    for (const auto& [flag, value] : bad) {
        const TRun run = Export(flag + " " + value + " -o " + dir.Join("c.png") + " " + view);
        EXPECT_EQ(run.Status, 2) << flag << " " << value;
        EXPECT_NE(run.Out.find(flag), std::string::npos) << run.Out;
    }
}

// A file name cannot move the cursor or forge a line of the report: wherever one is printed,
// its control characters, line separators, reordering characters, backslashes and invalid bytes
// are escaped.
TEST(ExportCli, FileNamesCannotForgeOutput) {
    const struct {
        std::string name, shown;
    } names[] = {
        {"evil\nExported 9 of 9 files\x1b[31m\xff.v56",
         "evil\\nExported 9 of 9 files\\x1b[31m\\xff.v56"},
        {"sep\u2028Exported 99 of 99 files\u2029.v56",
         "sep\\u2028Exported 99 of 99 files\\u2029.v56"},
        {"missing-\u202egnp.v56", "missing-\\u202Egnp.v56"},
        {"lit\\nback.v56", "lit\\\\nback.v56"},
    };
    for (const auto& [name, shown] : names) {
        TTempDir dir;
        dir.Write(name, {1, 2, 3});
        const std::string quoted = "'" + dir.Join(name) + "'";
        const std::string runs[] = {
            "--all " + dir.Join("out") + " " + dir.Path(),
            "-o " + dir.Join("x.png") + " " + quoted,
            "--palette " + quoted + " -o " + dir.Join("y.png") + " " + quoted,
        };
        for (const std::string& args : runs) {
            const TRun run = Export(args);
            EXPECT_NE(run.Status, 0) << args;
            EXPECT_NE(run.Out.find(shown), std::string::npos) << run.Out;
            EXPECT_EQ(run.Out.find("\nExported 9"), std::string::npos) << run.Out;
            EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << run.Out;
            EXPECT_EQ(run.Out.find("\u2028"), std::string::npos) << run.Out;
            EXPECT_EQ(run.Out.find("\u202e"), std::string::npos) << run.Out;
        }
    }
}

// The help names the values of the number flags as a person reads them, not by the parser's type.
TEST(ExportCli, HelpShowsExamples) {
    const TRun run = Export("--help");
    EXPECT_EQ(run.Status, 0);
    for (const char* text :
         {"Examples:", "--all", "--sheet", "--palette-out", "--force", "--scale N (1 to 16)",
          "--loop N (0 or more)", "--max-pixels N (1 or more)", "--thumbnail SIZE (1 to 4096)",
          "--delay N (0 to 655350)"})
        EXPECT_NE(run.Out.find(text), std::string::npos) << text;
    for (const char* text : {"UINT", "whole number from"})
        EXPECT_EQ(run.Out.find(text), std::string::npos) << text;
}

// An existing file is never replaced without --force, whatever is being written; with it, it
// is. No hidden temporary file stays behind either way.
TEST(ExportCli, NothingOverwrittenWithoutForce) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const enc::TBytes old = {'o', 'l', 'd'};
    const std::string outputs[] = {
        "-o " + dir.Join("x.png"),      "-o " + dir.Join("x.gif"),
        "-o " + dir.Join("x.bmp"),      "--sheet " + dir.Join("x.png"),
        "--sheet " + dir.Join("y.png"), "--palette-out " + dir.Join("x.act")};
    dir.Write("x.png", old);
    dir.Write("x.gif", old);
    dir.Write("x.bmp", old);
    dir.Write("y.json", old);
    dir.Write("x.act", old);
    for (const std::string& o : outputs) {
        const TRun refused = Export(o + " " + view);
        EXPECT_EQ(refused.Status, 1) << o;
        EXPECT_NE(refused.Out.find("File exists: use --force to overwrite"), std::string::npos)
            << refused.Out;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Join("y.png"))) << "the sheet waits for its JSON";
    for (const char* name : {"x.png", "x.gif", "x.bmp", "y.json", "x.act"})
        EXPECT_EQ(ReadAll(dir.Join(name)), old) << name;
    for (const std::string& o : outputs)
        EXPECT_EQ(Export("--force " + o + " " + view).Status, 0) << o;
    EXPECT_EQ(ReadPng(dir.Join("x.png")).Pixels, std::vector<std::uint8_t>{1});
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// No output makes the folder it is named in: -o, --sheet, --palette-out, --thumbnail and --all's
// DIR_OUT in a folder that is not there say so, naming the output, and make nothing. --all makes
// DIR_OUT itself, and its folders inside it.
TEST(ExportCli, OutputFoldersMustExist) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const std::string missing = dir.Join("nodir");
    const struct {
        std::string flags, named;
    } cases[] = {
        {"-o " + missing + "/sub/x.png", missing + "/sub/x.png"},
        {"-o " + missing + "/x.gif", missing + "/x.gif"},
        {"--sheet " + missing + "/s.png", missing + "/s.png"},
        {"--palette-out " + missing + "/p.gpl", missing + "/p.gpl"},
        {"--thumbnail 16 -o " + missing + "/t.png", missing + "/t.png"},
        {"--all " + missing + "/deeper/", missing + "/deeper/"},
    };
    for (const auto& c : cases) {
        const TRun run = Export(c.flags + " " + view);
        EXPECT_EQ(run.Status, 1) << c.flags;
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1),
                  "pixmoor-export: " + c.named + ": The folder to write it in does not exist\n")
            << c.flags;
        EXPECT_FALSE(std::filesystem::exists(missing)) << c.flags;
    }
    const TRun all = Export("--all " + dir.Join("out") + " " + view);
    EXPECT_EQ(all.Status, 0) << all.Out;
    EXPECT_TRUE(std::filesystem::exists(dir.Join("out/v/loop-0-cell-0.png")));
}

// Every format of the one table is offered by the help text and accepted by the flags it serves;
// a name that no format of a flag gives is refused with the list of those that would do.
TEST(ExportCli, OutputFormatsComeFromOneTable) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const TRun help = Export("--help");
    ASSERT_EQ(help.Status, 0);
    struct TFlag {
        const char* flag;
        exporting::TOutputUses uses;
    };
    const TFlag flags[] = {{"-o", exporting::kUseCell | exporting::kUseAnimation},
                           {"--sheet", exporting::kUseSheet},
                           {"--palette-out", exporting::kUsePalette}};
    for (const exporting::TOutputFormat& format : exporting::OutputFormats()) {
        EXPECT_NE(help.Out.find(format.Extension), std::string::npos) << format.Extension;
        for (const TFlag& f : flags) {
            if (!(format.Uses & f.uses)) continue;
            const std::string out = dir.Join(std::string("x") + f.flag + format.Extension);
            EXPECT_EQ(Export(std::string(f.flag) + " " + out + " " + view).Status, 0)
                << f.flag << " " << format.Extension;
        }
    }
    for (const TFlag& f : flags) {
        const TRun run = Export(std::string(f.flag) + " " + dir.Join("y.txt") + " " + view);
        EXPECT_EQ(run.Status, 2) << f.flag;
        EXPECT_NE(run.Out.find("use a name ending in " + exporting::ExtensionList(f.uses)),
                  std::string::npos)
            << f.flag << ": " << run.Out;
    }
}

// Numbers out of range are refused in plain words, and a number too large for its option is
// refused rather than taken as some other value.
TEST(ExportCli, NumbersOutOfRangeSayWhatIsAllowed) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const struct {
        std::string flag, message;
    } cases[] = {
        {"--max-pixels 0", "--max-pixels: must be at least 1\n"},
        {"--max-pixels -5", "--max-pixels: must be at least 1\n"},
        {"--max-pixels 99999999999999999999999",
         "--max-pixels: too large: must be at most 18446744073709551615\n"},
        {"--max-pixels 12x",
         "--max-pixels: must be a whole number from 1 to 18446744073709551615\n"},
        {"--loop -1", "--loop: must be at least 0\n"},
        {"--cell 2147483648", "--cell: too large: must be at most 2147483647\n"},
        {"--max-file-size 0", "--max-file-size: must be at least 1\n"},
    };
    for (const auto& c : cases) {
        const TRun run = Export(c.flag + " --info " + view);
        EXPECT_EQ(run.Status, 2) << c.flag;
        EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1), c.message) << c.flag;
    }
}

// The JSON beside a sheet names the sheet, and JSON is UTF-8: a sheet name that is not is bad
// usage, said as such, with nothing written.
TEST(ExportCli, SheetNameThatIsNotUtf8) {
    TTempDir dir;
    const std::string view = dir.Write("v.v56", ViewOf({{0, 0, {RawCell(1, 1, {1})}}}));
    const TRun run = Export("--sheet " + dir.Join("caf\xe9.png") + " " + view);
    EXPECT_EQ(run.Status, 2) << run.Out;
    EXPECT_EQ(run.Out.substr(0, run.Out.find('\n') + 1),
              "--sheet: the file name is not valid UTF-8, which the JSON beside the sheet cannot "
              "hold\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
