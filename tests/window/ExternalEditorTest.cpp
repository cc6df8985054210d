/*
 * Runs external editors against real files, with the tests themselves playing the outside
 * application. The opener they install records the path instead of starting a program; a test then
 * writes to that path and runs the Qt event loop until a report lands in a vector. SetUp must
 * point TMPDIR at the test's folder before the first Edit. A second editor, the witness, shares
 * the application object and the opener's list; its report marks the point by which an unwanted
 * report from the editor under test would have come.
 */
#include "forms/ExternalEditor.h"

#include "TestFiles.h"
#include "forms/Texts.h"
#include "rtl/IoError.h"

#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace forms;
using testing_support::ReadAllText;

namespace {

namespace fs = std::filesystem;

// The longest any awaited report may take; a wait that runs out fails and says what did not
// come.
constexpr int kLimitMs = 10000;
constexpr int kSettleMs = 150;

struct TReport {
    std::string Path;
    std::string Content;
};

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// How an application saves: over the file's own bytes, or into another file that then takes the
// file's name.
enum class TSave { InPlace, ByRename };

// ByRename puts a different file under the same path, so a watch tied to the old file would miss
// later saves. The other file lies in the same folder, so the rename stays within one file system.
void Save(TSave how, const std::string& path, const std::string& text) {
    if (how == TSave::InPlace) return WriteText(path, text);
    const std::string other = path + ".saving";
    WriteText(other, text);
    fs::rename(other, path);
}

// The mask drops the file type and keeps the permission and special bits: a folder with st_mode
// 040700 gives 0700. A path that cannot be examined gives 0, which fails a comparison with 0700.
unsigned Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

struct TExternalEditorTest : ::testing::Test {
    void SetUp() override {
        // The value is copied before setenv, which may invalidate the pointer from getenv. OldTemp
        // stays empty if the variable was unset, so that TearDown unsets it again.
        if (const char* temp = std::getenv("TMPDIR")) OldTemp = temp;
        // The editor's private folder is made under TMPDIR: here inside the test's own folder.
        ::setenv("TMPDIR", Temp.Path().c_str(), 1);
        App.ShowErrorHook = [this](const TErrorBox& box) { Errors.push_back(box); };
        Editor = MakeEditor();
        Witness = MakeEditor();
        Witness->Edit("witness.png", Writer("w0"), Recorder(WitnessReports));
        // Edit calls the opener before it returns, so the last path is the witness's. Opened is
        // then cleared, and the tests count only their own edits.
        WitnessPath = Opened.back();
        Opened.clear();
    }
    void TearDown() override {
        Editor.reset();
        Witness.reset();
        if (OldTemp)
            ::setenv("TMPDIR", OldTemp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // Also used by tests that replace Editor halfway, so every editor has the same settle time and
    // the recording opener. Returning true tells Edit that the application was started.
    std::unique_ptr<TExternalEditor> MakeEditor() {
        auto editor = std::make_unique<TExternalEditor>(App);
        editor->SetSettleMilliseconds(kSettleMs);
        editor->ReplaceOpener([this](const std::string& path) {
            Opened.push_back(path);
            return true;
        });
        return editor;
    }
    static TExternalEditor::TWriter Writer(std::string text) {
        return [text](const std::string& path) { WriteText(path, text); };
    }
    // Holds the vector by reference, so the vector must outlive any edit that can still report.
    // The content is read when the report arrives, not when the save was made.
    static TExternalEditor::TSaved Recorder(std::vector<TReport>& reports) {
        return [&reports](const std::string& path) {
            reports.push_back({path, ReadAllText(path)});
        };
    }
    // Edits name with the file's first content "original" and returns where the opener found it.
    std::string EditFile(const std::string& name = "cell.png") {
        Editor->Edit(name, Writer("original"), Recorder(Reports));
        return Opened.back();
    }
    // Waits until reports holds count reports.
    static bool AwaitReports(const std::vector<TReport>& reports, std::size_t count) {
        // Runs the event loop while waiting. The test is "at least", so a surplus report does not
        // end in a timeout; callers check the exact count afterwards.
        return QTest::qWaitFor([&] { return reports.size() >= count; }, kLimitMs);
    }
    // Lets every report that the saves made so far would give arrive: the witness saves after
    // them and waits the same settle time, so its report comes after theirs.
    void Drain() {
        // Counting from the present size lets Drain be called repeatedly: the first call writes
        // "w1" and waits for one report, the second writes "w2" and waits for two.
        const std::size_t before = WitnessReports.size();
        WriteText(WitnessPath, "w" + std::to_string(before + 1));
        ASSERT_TRUE(AwaitReports(WitnessReports, before + 1))
            << "the witness's save was not reported within " << kLimitMs << " ms";
        // A further settle time is a margin for reports that come slightly later than the
        // witness's. All this holds only while the editor under test has a settle time no longer
        // than the witness's.
        QTest::qWait(kSettleMs);
    }

    // Members are destroyed in reverse order: the editors go before the vectors and the
    // application they refer to, and the folder goes last.
    testing_support::TTempDir Temp;
    std::optional<std::string> OldTemp;
    TApplication App{"/usr/bin/pixmoor"};
    std::vector<TErrorBox> Errors;
    std::vector<std::string> Opened;
    std::vector<TReport> Reports;
    std::vector<TReport> WitnessReports;
    std::string WitnessPath;
    std::unique_ptr<TExternalEditor> Editor;
    std::unique_ptr<TExternalEditor> Witness;
};

} // namespace

TEST_F(TExternalEditorTest, OpensTheWrittenFileInAPrivateFolderThatGoesWithTheEditor) {
    const std::string path = EditFile();
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(fs::path(path).filename(), "cell.png");
    EXPECT_EQ(ReadAllText(path), "original");
    // Two levels up, because the file lies at TMPDIR/private folder/edit's folder/cell.png. Both
    // folders are checked for mode 0700.
    const fs::path folder = fs::path(path).parent_path().parent_path();
    EXPECT_EQ(folder.parent_path(), fs::path(Temp.Path()));
    EXPECT_EQ(Mode(folder), 0700u) << folder;
    EXPECT_EQ(Mode(fs::path(path).parent_path()), 0700u);

    Drain(); // the write Edit made is not a save
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(Reports.empty()) << Reports.front().Content;

    Editor.reset();
    EXPECT_FALSE(fs::exists(folder)) << folder;
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TExternalEditorTest, EachSaveIsReportedOnceWithItsContent) {
    // The four rows cover every ordered pair of the two ways to save, since the first save may
    // change which file the second one touches.
    const std::vector<std::vector<TSave>> sequences = {
        {TSave::InPlace, TSave::InPlace},
        {TSave::ByRename, TSave::InPlace}, // the watch follows the file that took the name
        {TSave::ByRename, TSave::ByRename},
        {TSave::InPlace, TSave::ByRename},
    };
    for (std::size_t row = 0; row < sequences.size(); ++row) {
        SCOPED_TRACE("sequence " + std::to_string(row));
        Reports.clear();
        const std::string path = EditFile("cell" + std::to_string(row) + ".png");
        for (std::size_t i = 0; i < sequences[row].size(); ++i) {
            const std::string content = "save " + std::to_string(i);
            Save(sequences[row][i], path, content);
            ASSERT_TRUE(AwaitReports(Reports, i + 1))
                << "save " << i << " was not reported within " << kLimitMs << " ms";
            // AwaitReports returns at the first report; only after draining does the exact count
            // show that no duplicate followed.
            Drain();
            ASSERT_EQ(Reports.size(), i + 1) << "save " << i << " was reported more than once";
            EXPECT_EQ(Reports.back().Path, path);
            EXPECT_EQ(Reports.back().Content, content);
        }
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TExternalEditorTest, SavesInQuickSuccessionGiveOneReportOfTheFinalFile) {
    // The 40 ms pauses below fall well inside this settle time, so the saves belong together.
    // Drain would be too short here, as the witness still settles in 150 ms; the test waits for
    // itself instead.
    Editor->SetSettleMilliseconds(600);
    struct TCase {
        std::string Name;
        std::function<void(const std::string&)> Saves;
    };
    const std::vector<TCase> cases = {
        {"two saves in place",
         [](const std::string& path) {
             WriteText(path, "first");
             QTest::qWait(40);
             WriteText(path, "final");
         }},
        {"a save by renaming, then one in place",
         [](const std::string& path) {
             Save(TSave::ByRename, path, "first");
             QTest::qWait(40);
             WriteText(path, "final");
         }},
        {"a save that arrives half-written",
         [](const std::string& path) {
             // The pieces join to "final". A report given after the first write alone would hold
             // "fi".
             WriteText(path, "fi");
             QTest::qWait(40);
             std::ofstream(path, std::ios::binary | std::ios::app) << "nal";
         }},
    };
    for (std::size_t row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases[row].Name);
        Reports.clear();
        const std::string path = EditFile("quick" + std::to_string(row) + ".png");
        cases[row].Saves(path);
        ASSERT_TRUE(AwaitReports(Reports, 1)) << "no report within " << kLimitMs << " ms";
        QTest::qWait(1200); // twice the settle time: a second report would have come
        ASSERT_EQ(Reports.size(), 1u) << "the first report held: " << Reports.front().Content;
        EXPECT_EQ(Reports.front().Content, "final");
    }
}

TEST_F(TExternalEditorTest, NoReportAfterForgetANewEditOfTheNameOrTheEnd) {
    enum class TEnd { Forget, EditAgain, Destroy };
    const std::vector<std::pair<TEnd, const char*>> ends = {
        {TEnd::Forget, "Forget"},
        {TEnd::EditAgain, "a new Edit of the name"},
        {TEnd::Destroy, "the end"}};
    for (const auto& [end, what] : ends) {
        SCOPED_TRACE(what);
        // Replacing the editor also drops the callback that refers to the previous round's
        // laterReports. No event loop runs between the end of that vector and this line.
        Editor = MakeEditor();
        Reports.clear();
        std::vector<TReport> laterReports;
        const std::string path = EditFile();
        // No events are processed between this save and the end of the edit, so its report is
        // still outstanding when the edit ends.
        WriteText(path, "saved just before");
        if (end == TEnd::Forget) Editor->Forget();
        if (end == TEnd::EditAgain)
            Editor->Edit("cell.png", Writer("again"), Recorder(laterReports));
        if (end == TEnd::Destroy) Editor.reset();
        // Once the folder is gone the save is skipped: the write would fail silently and the
        // rename would then throw.
        if (fs::exists(fs::path(path).parent_path())) Save(TSave::ByRename, path, "saved after");
        Drain();
        EXPECT_TRUE(Reports.empty()) << Reports.front().Content;
        EXPECT_TRUE(laterReports.empty()) << laterReports.front().Content;
        if (end == TEnd::Destroy) {
            EXPECT_FALSE(fs::exists(path));
        }
        if (end != TEnd::EditAgain) continue;
        // The new edit is a file of its own, and its saves go to the new report only.
        const std::string again = Opened.back();
        EXPECT_NE(again, path);
        EXPECT_EQ(ReadAllText(again), "again");
        WriteText(again, "new save");
        ASSERT_TRUE(AwaitReports(laterReports, 1)) << "the new edit's save was not reported";
        EXPECT_EQ(laterReports.front().Content, "new save");
        EXPECT_TRUE(Reports.empty());
    }
}

TEST_F(TExternalEditorTest, AnOpenerThatFailsRaisesAndTheEarlierEditGoesOn) {
    const std::string first = EditFile();
    for (const bool throws : {false, true}) {
        // Returning false must become a file error naming the file, while an exception of the
        // opener's own must come through unchanged. The path is recorded first, so Opened.back()
        // is valid after either failure. The lambda refers to the loop's variable and serves only
        // Edit calls made inside the loop.
        Editor->ReplaceOpener([&](const std::string& path) {
            Opened.push_back(path);
            if (throws) throw std::runtime_error("cannot start");
            return false;
        });
        try {
            EditFile();
            ADD_FAILURE() << "Edit did not raise";
        } catch (const rtl::EFileError& e) {
            EXPECT_FALSE(throws);
            EXPECT_STREQ(e.what(), kNoApplicationToOpen);
            EXPECT_EQ(e.File, Opened.back());
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(throws);
            EXPECT_STREQ(e.what(), "cannot start");
        }
        // This must give no report, which the final count of one confirms.
        WriteText(Opened.back(), "saved in the failed edit");
    }
    // The failed edits used the same name, yet must not end this one, as a successful new Edit
    // would.
    WriteText(first, "saved in the first edit");
    ASSERT_TRUE(AwaitReports(Reports, 1)) << "the first edit's save was not reported";
    Drain();
    ASSERT_EQ(Reports.size(), 1u) << Reports.back().Content;
    EXPECT_EQ(Reports.front().Content, "saved in the first edit");
}

// A report may end the edit it reports: the window that owns the editor closes while the report
// shows a message, or the report edits the name again.
TEST_F(TExternalEditorTest, AReportMayEndTheEditorOrEditAgain) {
    Editor->Edit("cell.png", Writer("original"), [this](const std::string& path) {
        Reports.push_back({path, ReadAllText(path)});
        // Destroys the editor from inside its own callback, so this comes last and nothing
        // captured is used afterwards.
        Editor.reset();
    });
    WriteText(Opened.back(), "saved");
    ASSERT_TRUE(AwaitReports(Reports, 1)) << "the save was not reported";
    EXPECT_FALSE(Editor);

    Editor = MakeEditor();
    Reports.clear();
    Editor->Edit("cell.png", Writer("original"), [this](const std::string& path) {
        Reports.push_back({path, ReadAllText(path)});
        // Edit calls the opener during the report, so once the first report is seen, Opened.back()
        // is already the new file, and the next save below goes there.
        Editor->Edit("cell.png", Writer("again"), Recorder(Reports));
    });
    WriteText(Opened.back(), "saved");
    ASSERT_TRUE(AwaitReports(Reports, 1)) << "the save was not reported";
    WriteText(Opened.back(), "saved again");
    ASSERT_TRUE(AwaitReports(Reports, 2)) << "the save of the new edit was not reported";
    Drain();
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports.back().Content, "saved again");
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TExternalEditorTest, WhatAReportRaisesIsShownAsAnError) {
    Editor->Edit("cell.png", Writer("original"),
                 [](const std::string&) { throw std::runtime_error("Bad image"); });
    WriteText(Opened.back(), "saved");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Errors.empty(); }, kLimitMs))
        << "no error was shown within " << kLimitMs << " ms";
    // Gives a repeated error time to show before the count is checked.
    Drain();
    ASSERT_EQ(Errors.size(), 1u);
    // The shown text gains a full stop that the exception's message lacks.
    EXPECT_EQ(Errors.front().Text, "Bad image.");
}

TEST_F(TExternalEditorTest, ANameThatLeavesItsFolderIsRefused) {
    for (const std::string name : {"", ".", "..", "../cell.png", "sub/cell.png"}) {
        const std::string error = testing_support::ErrorOf([&] { EditFile(name); });
        EXPECT_EQ(error, kNotABareName) << name;
    }
    // The refusal comes before the opener is called.
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(fs::exists(Temp.Join("cell.png")));
}

TEST_F(TExternalEditorTest, AFolderThatCannotBeMadeRaisesAFileError) {
    // The editor was built while TMPDIR was still good, so this relies on Edit making the folder.
    // The error must name the missing folder itself, not a path below it.
    const std::string missing = Temp.Join("missing");
    ::setenv("TMPDIR", missing.c_str(), 1);
    try {
        EditFile();
        ADD_FAILURE() << "Edit did not raise";
    } catch (const rtl::EFileError& e) {
        EXPECT_EQ(e.File, missing);
        EXPECT_EQ(e.what(), rtl::IoErrorText(rtl::ioFileNotFound));
    }
    EXPECT_TRUE(Opened.empty());
}
