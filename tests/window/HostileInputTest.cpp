// The window with what users and their file systems hand it beyond ordinary files: cells larger
// than any screen, records cut short, walks through folders that change, names that are not
// UTF-8.

#include "ViewerFixture.h"
#include "forms/Dialogs.h"
#include "rtl/DirSearch.h"
#include "rtl/Path.h"
#include "viewer/Commands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <unistd.h>

using testing_support::CountingCell;

namespace {

enc::TBytes ViewOfWidth(std::uint16_t width) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(width, 1)}}};
    return enc::EncodeView(v);
}

// A view whose one raw cell record (7 x 3, x shift -2, y shift 5, transparent 9) is the last
// thing in the file, with only its first recordBytes bytes there.
enc::TBytes ViewWithCutCellRecord(std::size_t recordBytes) {
    enc::TBytes bytes = {
        16, 0, 1, 0, 0,    0,    0, 0, 0, 0, 0, 0, 16, 28, 7, 0, 3, 0, // header: loops at 18
        0,  0, 1, 0, 0,    0,    0, 0, 0, 0, 0, 0, 34, 0,  0, 0, // loop: one cell, record at 34
        7,  0, 3, 0, 0xFE, 0xFF, 5, 0, 9, 0,                     // the cell's label fields
    };
    bytes.resize(34 + recordBytes, 0); // then the offsets, as far as they are there
    return bytes;
}

} // namespace

// A cell of any size the core accepts shows its top-left part, as much as the control holds;
// only that part is built.
TEST_F(TViewerTest, LargeCellsShowTheirTopLeftPart) {
    const QSize control = Image1().Widget()->size();
    const std::pair<std::uint16_t, std::uint16_t> sizes[] = {
        {40000, 2}, {2, 40000}, {32768, 1}, {1, 32768}, {700, 500}};
    for (const auto& [width, height] : sizes) {
        enc::TViewSpec v;
        v.Loops = {{0, 0, {CountingCell(width, height)}}};
        v.Palette = enc::PaletteBlock(0, DistinctColours());
        LoadView(Dir.Write("large.v56", enc::EncodeView(v)));
        EXPECT_TRUE(TakeErrors().empty()) << width << " x " << height;
        const QSize shown(std::min<int>(width, control.width()),
                          std::min<int>(height, control.height()));
        EXPECT_EQ(Image1().ShownImage().size(), shown) << width << " x " << height;
        const enc::TCellSpec& cell = v.Loops[0].Cells[0];
        const QImage screen = ScreenOfImage1();
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const std::size_t at =
                    static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
                const res::TPalEntry& e = State.Palette[cell.Pixels[at]];
                wrong += screen.pixel(x, y) != qRgb(e.Red, e.Green, e.Blue);
            }
        EXPECT_EQ(wrong, 0) << width << " x " << height;
    }
}

// A view cell record cut short by the end of the data shows the labels of the fields that are
// there (blank for those that are not; the shifts signed, as a whole record shows them), then
// its error, and no image.
TEST_F(TViewerTest, CutViewCellRecordShowsTheFieldsThatAreThere) {
    const struct {
        std::size_t bytes;
        std::vector<std::string> labels; // width, height, compression, transparent, x, y shift
    } cases[] = {
        {4, {"7", "3", "", "", "", ""}},
        {7, {"7", "3", "", "", "-2", ""}},
        {10, {"7", "3", "0", "9", "-2", "5"}},
        {27, {"7", "3", "0", "9", "-2", "5"}},
    };
    for (const auto& c : cases) {
        LoadView(Dir.Write("cut.v56", ViewWithCutCellRecord(c.bytes)));
        EXPECT_EQ(TakeErrors(),
                  (std::vector<std::string>{"Cell record lies outside the file data."}))
            << c.bytes;
        std::vector<std::string> labels;
        for (const char* name : {"lbl_cl_Width", "lbl_cl_Height", "lbl_cl_Compress",
                                 "lbl_cl_Transp", "lbl_cl_XShift", "lbl_cl_YShift"})
            labels.push_back(Label(name));
        EXPECT_EQ(labels, c.labels) << c.bytes;
        EXPECT_TRUE(Image1().ShownImage().isNull()) << c.bytes;
    }
    LoadView(Dir.Write("whole.v56", ViewWithCutCellRecord(28)));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Label("lbl_cl_Width"), "7");
}

// A walk loads the kind of the file it started from, also after a load of the other kind failed
// and left that kind held.
TEST_F(TViewerTest, NextAfterAFailedLoadOfTheOtherKind) {
    Dir.Write("a.v56", ViewOfWidth(1));
    Dir.Write("b.v56", ViewOfWidth(2));
    const auto listed = Listed(Dir.Path() + "/*.v56");
    LoadView(Dir.Join(listed[0]));
    testing_support::TTempDir elsewhere;
    LoadPicture(elsewhere.Write("empty.p56", enc::EncodePicture({})));
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Scrollbar property out of range."}));
    ASSERT_EQ(State.Kind, res::lkPicture);
    Next();
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(State.Kind, res::lkView);
    EXPECT_EQ(Label("lbl_cl_Width"), listed[1] == "a.v56" ? "1" : "2");
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
}

// What the search listed as a file and is now something else (a named pipe put in its place) is
// skipped when the walk reaches it, without waiting on it.
TEST_F(TViewerTest, WalkSkipsWhatIsNoLongerARegularFile) {
    for (const char* name : {"a.v56", "b.v56", "c.v56", "d.v56"})
        Dir.Write(name, ViewOfWidth(static_cast<std::uint16_t>(name[0] - 'a' + 1)));
    const auto listed = Listed(Dir.Path() + "/*.v56");
    ASSERT_EQ(listed.size(), 4u);
    LoadView(Dir.Join(listed[0]));
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
    std::filesystem::remove(Dir.Join(listed[2]));
    const std::string fifo = testing_support::MakeFifo(Dir.Join(listed[2]));
    {
        const testing_support::TFifoWatchdog watchdog(fifo, std::chrono::seconds(10));
        Next();
        EXPECT_FALSE(watchdog.Fired()) << "\"Next >>>\" waited on a named pipe for 10 s";
    }
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[3]);
    EXPECT_EQ(Label("lbl_cl_Width"), std::to_string(listed[3][0] - 'a' + 1));
}

// A huge file reached by the walk is refused before it is read; the walk goes on after it.
TEST_F(TViewerTest, HugeFileInAWalkIsRefusedBeforeReading) {
    Dir.Write("a.v56", ViewOfWidth(1));
    Dir.Write("b.v56", ViewOfWidth(2));
    const auto listed = Listed(Dir.Path() + "/*.v56");
    const std::string huge = Dir.Join(listed[1]);
    ASSERT_EQ(::truncate(huge.c_str(), 3ll << 30), 0);
    LoadView(Dir.Join(listed[0]));
    Next();
    EXPECT_EQ(TakeErrors(),
              (std::vector<std::string>{
                  "File too large: 3221225472 bytes, more than the limit of 134217728."}));
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[0]); // the failed load leaves the caption
}

// The dialog hands over the bytes of a name that is not UTF-8, which Qt shows with U+FFFD: the
// parts Qt cannot turn back are found again in their folders. Where several entries look alike,
// it says so rather than opening the wrong one or none.
TEST(OpenDialogNames, NamesThatAreNotUtf8KeepTheirBytes) {
    testing_support::TTempDir dir;
    const std::string folder = dir.Join("caf\xe9");
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/\xff-a.v56";
    enc::WriteFile(file, ViewOfWidth(1));
    EXPECT_EQ(forms::NativeFileName(QFile::decodeName(file.c_str())), file);
    const std::string plain = dir.Join("new \u00e9t\u00e9.v56"); // valid UTF-8, not there
    EXPECT_EQ(forms::NativeFileName(QString::fromStdString(plain)), plain);

    // Two folders that Qt shows alike: which one was meant cannot be told.
    std::filesystem::create_directory(dir.Join("caf\xe8"));
    if (QFile::decodeName(dir.Join("caf\xe8").c_str()) != QFile::decodeName(folder.c_str()))
        return; // this Qt keeps the bytes apart: nothing is lost to find again
    EXPECT_EQ(
        testing_support::ErrorOf([&] { forms::NativeFileName(QFile::decodeName(file.c_str())); }),
        "The file name is not valid UTF-8 and the dialog cannot give back its bytes");
}

namespace {

// A view whose loop records after the first lie outside its data: each step of the loop bar onto
// one of them fails.
enc::TBytes ViewWithLoopsOutside() {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(2, 2)}}};
    enc::TBytes bytes = enc::EncodeView(v);
    bytes[2] = 20;   // loops
    bytes[12] = 200; // bytes per loop record: loop 1 on lies beyond the data
    return bytes;
}

} // namespace

// The loop bar's arrow held down over records outside the data: the error stops the arrow's
// repeat, so one press gives one error box, however long the button stays down. The box names
// the file, as every box of an error in a file's data does.
TEST_F(TViewerTest, ErrorWhileAnArrowIsHeldShowsOnce) {
    const std::string file = Dir.Write("loops.v56", ViewWithLoopsOutside());
    LoadView(file);
    ASSERT_TRUE(TakeErrors().empty());
    QWidget* bar = sbrLoops().Widget();
    const QPoint rightArrow(bar->width() - 3, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, rightArrow);
    QTest::qWait(1500); // three times the delay before a held arrow repeats
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, rightArrow);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].FileName, file);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Loop record lies outside the file data."});
    EXPECT_EQ(sbrLoops().Position(), 1);
    // The next press is one more step and one more box.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, rightArrow);
    QTest::qWait(700);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Loop record lies outside the file data."});
    EXPECT_EQ(sbrLoops().Position(), 2);
}

// The caption names the file whose data the window holds: a file refused before its data is read
// leaves the previous name with the previous labels; one whose data replaced the previous file's
// names itself, also when it fails after that.
TEST_F(TViewerTest, CaptionNamesTheFileWhoseDataIsHeld) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(3, 1)}}};
    const enc::TBytes good = enc::EncodeView(v);
    enc::TBytes garbage = good;
    garbage[0] = garbage[1] = 0x70; // the loop records far beyond the data
    garbage[2] = 186;               // loops
    garbage[14] = 0x88;             // maximum width 59016
    garbage[15] = 0xE6;
    LoadView(Dir.Write("good.v56", good));
    LoadView(Dir.Write("truncated.v56", enc::TBytes(good.begin(), good.begin() + 6)));
    EXPECT_EQ(TakeErrors().size(), 1u);
    EXPECT_EQ(Form->Caption(), "Pixmoor: good.v56");
    EXPECT_EQ(Label("lbl_pi_Loops"), "1");
    LoadView(Dir.Write("garbage.v56", garbage));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Loop record lies outside the file data."});
    EXPECT_EQ(Form->Caption(), "Pixmoor: garbage.v56");
    EXPECT_EQ(Label("lbl_pi_Loops"), "186");
    EXPECT_EQ(Label("lbl_pi_MaxWidth"), "59016");
}

// The open dialog starts in the folder of the last file also where that folder's name is not
// UTF-8 (which Qt cannot name): it lists that folder's files, and a file chosen there comes back
// with the folder's own bytes.
TEST(OpenDialogNames, StartsInAFolderWhoseNameIsNotUtf8) {
    testing_support::TTempDir dir;
    const std::string folder = dir.Join("caf\xe9");
    std::filesystem::create_directory(folder);
    const std::string last = folder + "/a.v56";
    enc::WriteFile(last, ViewOfWidth(1));
    enc::WriteFile(folder + "/b.v56", ViewOfWidth(2));
    forms::TOpenDialog dialog(nullptr);
    dialog.Filter = "Views|*.v56";
    dialog.FileName = last;
    QStringList listed;
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        ran = true;
        listed = shown->directory().entryList(QDir::Files, QDir::Name);
        shown->selectFile("b.v56");
        QMetaObject::invokeMethod(shown, "accept");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(ran);
    EXPECT_EQ(listed, (QStringList{"a.v56", "b.v56"}));
    EXPECT_EQ(dialog.FileName, folder + "/b.v56");
}

// The actions that work on the file held (a palette over its cell, Copy Cell, the exports) on
// broken files: each action gives at most one error box and leaves no file behind it.
TEST_F(TViewerTest, ActionsOnBrokenFilesGiveOneBoxEach) {
    enc::TViewSpec v;
    v.Loops = {{0, 0, {CountingCell(3, 1)}}};
    enc::TBytes outside = enc::EncodeView(v);
    outside[0] = outside[1] = 0x70; // the loop records far beyond the data
    const enc::TBytes broken[] = {ViewWithCutCellRecord(7), ViewWithLoopsOutside(), outside};
    const std::string palette = Dir.Write("p.pal", enc::EncodePalFile(0, DistinctColours(), true));
    const std::string out = Dir.Join("out");
    std::filesystem::create_directory(out);
    Form->Commands().SaveDialog1.RunHook = [&](forms::TSaveDialog& dialog) {
        return std::optional(out + "/" + rtl::ExtractFileName(dialog.FileName));
    };
    App.AskHook = [](const std::string&) { return true; };
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        LoadView(Dir.Write("broken.v56", broken[i]));
        TakeErrors();
        StepRight(sbrLoops());
        EXPECT_LE(TakeErrors().size(), 1u) << i;
        LoadPalette(palette);
        EXPECT_LE(TakeErrors().size(), 1u) << i;
        Press(Qt::Key_C, Qt::ControlModifier);
        EXPECT_LE(TakeErrors().size(), 1u) << i;
        viewer::TWindowCommands& c = Form->Commands();
        for (forms::TAction* action : {&c.ExportCell, &c.ExportLoop, &c.ExportSheet}) {
            action->Execute();
            EXPECT_LE(TakeErrors().size(), 1u) << i << " " << action->Caption();
        }
        for (const auto& entry : std::filesystem::directory_iterator(out))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".pixmoor"))
                << i << ": " << entry.path();
    }
}
