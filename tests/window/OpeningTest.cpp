// Opening files by name: from the command line and by dropping them on the window.

#include "viewer/Opening.h"

#include "Version.h"
#include "ViewerFixture.h"
#include "resources/ResourceKind.h"
#include "rtl/DirSearch.h"
#include "rtl/NaturalOrder.h"
#include "viewer/CommandLine.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <gmock/gmock.h>
#include <sstream>

using testing::HasSubstr;
using testing::Not;
using testing_support::CountingCell;

namespace {

// A one-loop view (or a picture) whose only cell is width x 1 pixels of index, so that the
// width label tells which file is shown.
enc::TBytes ViewOfWidth(std::uint16_t width, std::uint8_t index = 1) {
    enc::TCellSpec cell = CountingCell(width, 1);
    std::fill(cell.Pixels.begin(), cell.Pixels.end(), index);
    enc::TViewSpec v;
    v.Loops = {{0, 0, {cell}}};
    return enc::EncodeView(v);
}

enc::TBytes PictureOfWidth(std::uint16_t width) {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(width, 1)};
    return enc::EncodePicture(p);
}

// A palette file that makes index 1 pure red.
enc::TBytes RedPalette() {
    return enc::EncodePalFile(1, {{255, 0, 0, 0}}, false);
}

viewer::TCommandLine Parse(std::vector<const char*> args, std::string* out = nullptr,
                           std::string* err = nullptr) {
    args.insert(args.begin(), "pixmoor");
    std::ostringstream o, e;
    viewer::TCommandLine line =
        viewer::ParseCommandLine(static_cast<int>(args.size()), args.data(), o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return line;
}

std::string Full(const std::string& name) {
    return std::filesystem::absolute(name).string();
}

} // namespace

class TOpeningTest : public TViewerTest {
  protected:
    // What Image1 shows at its top-left pixel.
    QRgb ShownPixel() const { return ScreenOfImage1().pixel(0, 0); }

    bool DragAccepted(QWidget* target, const QMimeData& data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    }

    // A drag that enters target and is dropped there, as Qt delivers one: the drop goes to the
    // widget that took the drag, whichever control lies under the pointer.
    void DragAndDrop(QWidget* target, const QMimeData& data) {
        DragAccepted(target, data);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
};

TEST(CommandLine, Parsing) {
    const struct {
        std::vector<const char*> Args;
        bool Runs;
        int Status;
        bool Standalone;
        std::vector<std::string> Files;
        const char* Out; // a piece of what goes to standard output ("" for nothing)
        const char* Err; // a piece of what goes to standard error ("" for nothing)
    } cases[] = {
        {{}, true, 0, false, {}, "", ""},
        {{"a.pal", "b.V56", "c.p56"}, true, 0, false, {"a.pal", "b.V56", "c.p56"}, "", ""},
        {{"b.v56", "--standalone"}, true, 0, true, {"b.v56"}, "", ""},
        {{"--", "--odd.v56"}, true, 0, false, {"--odd.v56"}, "", ""},
        {{"--help"}, false, 0, false, {}, "Usage: pixmoor [OPTIONS] [FILE...]", ""},
        {{"--version"}, false, 0, false, {}, "pixmoor " PIXMOOR_VERSION "\n", ""},
        {{"--zoom", "a.v56"}, false, 2, false, {}, "", "Usage: pixmoor"},
        {{"-x"}, false, 2, false, {}, "", "-x"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        const viewer::TCommandLine line = Parse(c.Args, &out, &err);
        const std::string what = c.Args.empty() ? "(none)" : c.Args.front();
        EXPECT_EQ(line.Action == viewer::TCommandLine::TAction::Run, c.Runs) << what;
        EXPECT_EQ(line.ExitStatus, c.Status) << what;
        if (c.Runs) {
            EXPECT_EQ(line.Standalone, c.Standalone) << what;
            EXPECT_EQ(line.Files, c.Files) << what;
        }
        if (*c.Out) {
            EXPECT_THAT(out, HasSubstr(c.Out)) << what;
        } else {
            EXPECT_EQ(out, "") << what;
        }
        if (*c.Err) {
            EXPECT_THAT(err, HasSubstr(c.Err)) << what;
        } else {
            EXPECT_EQ(err, "") << what;
        }
    }
}

TEST(CommandLine, KindFromTheExtensionInAnyCase) {
    using res::TFileKind;
    const std::pair<const char*, std::optional<TFileKind>> cases[] = {
        {"/a/b.pal", TFileKind::fkPalette}, {"B.PAL", TFileKind::fkPalette},
        {"x.v56", TFileKind::fkView},       {"x.V56", TFileKind::fkView},
        {"x.p56", TFileKind::fkPicture},    {"dir.v56/x.P56", TFileKind::fkPicture},
        {"x.v56.bak", std::nullopt},        {"v56", std::nullopt},
        {"dir.v56/x", std::nullopt},        {"x.", std::nullopt},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(res::FileKindFromName(name), kind) << name;
}

// Each kind opens as its button would, whatever the case of its extension, and no dialog runs.
TEST_F(TOpeningTest, EachKindAsItsButton) {
    Form->OpenFiles({Dir.Write("a.V56", ViewOfWidth(3))});
    EXPECT_EQ(Label("lbl_cl_Width"), "3");
    EXPECT_EQ(Label("lbl_pi_Loops"), "1");
    EXPECT_TRUE(Button("Button4").Enabled());

    Form->OpenFiles({Dir.Write("b.p56", PictureOfWidth(4))});
    EXPECT_EQ(Label("lbl_cl_Width"), "4");
    EXPECT_EQ(State.Kind, res::lkPicture);

    Form->OpenFiles({Dir.Write("c.Pal", RedPalette())});
    EXPECT_EQ(State.Palette[1].Red, 255);
    const QImage swatches = Form->Control<forms::TPaintBox>("PaintBox1").Widget()->grab().toImage();
    EXPECT_EQ(swatches.pixel(15, 5), qRgb(255, 0, 0)); // swatch 1 is already repainted
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(DialogFilters.empty());
}

// A file name cannot move the cursor or forge a line in what the window shows of it: the caption
// and the error box give its control characters, line separators, reordering characters,
// backslashes and invalid bytes escaped.
TEST_F(TOpeningTest, NamesAreShownEscaped) {
    Form->OpenFiles({Dir.Write("a\nb\x1b[31m\xff.v56", ViewOfWidth(3))});
    EXPECT_EQ(Form->Caption(), "Pixmoor: a\\nb\\x1b[31m\\xff.v56");
    Form->OpenFiles({Dir.Write("c\u2028d\\n\u202egnp.v56", ViewOfWidth(3))});
    EXPECT_EQ(Form->Caption(), "Pixmoor: c\\u2028d\\\\n\\u202Egnp.v56");
    const struct {
        std::string name, shown;
    } missing[] = {
        {"gone\r.v56", "gone\\r.v56"},
        {"gone\u2029Opened 9 files.v56", "gone\\u2029Opened 9 files.v56"},
        {"gone-\u2067gnp.v56", "gone-\\u2067gnp.v56"},
        {"gone\\r.v56", "gone\\\\r.v56"},
    };
    for (const auto& [name, shown] : missing) {
        Form->OpenFiles({Dir.Join(name)});
        ASSERT_EQ(Errors.size(), 1u) << shown;
        EXPECT_EQ(Errors.front().FileName, Dir.Join(shown));
        TakeErrors();
    }
}

// Files open in the order given: a palette before the view colours its cell, and so does one
// after it, at once; a palette before another one gives way to it.
TEST_F(TOpeningTest, OrderOfTheFiles) {
    const std::string palette = Dir.Write("red.pal", RedPalette());
    const std::string view = Dir.Write("one.v56", ViewOfWidth(2, 1));
    const std::string black = Dir.Write("black.pal", enc::EncodePalFile(1, {{0, 0, 0, 0}}, false));
    const struct {
        std::vector<std::string> Files;
        QRgb Shown;
    } cases[] = {{{palette, view}, qRgb(255, 0, 0)},
                 {{view, palette}, qRgb(255, 0, 0)},
                 {{palette, black, view}, qRgb(0, 0, 0)}};
    for (const auto& c : cases) {
        res::TResourceState state;
        viewer::TForm1 form(App, state);
        form.Show();
        form.OpenFiles(c.Files);
        const QImage shown = form.Control<forms::TImage>("Image1").Widget()->grab().toImage();
        EXPECT_EQ(shown.pixel(0, 0), c.Shown) << c.Files.front();
        EXPECT_EQ(state.Palette[1].Red, c.Shown == qRgb(255, 0, 0) ? 255 : 0);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// The last view or picture decides where "Next >>>" walks and where the open dialog starts; a
// palette after it changes neither.
TEST_F(TOpeningTest, LastResourceStartsTheWalkAndTheDialog) {
    std::filesystem::create_directory(Dir.Join("views"));
    std::filesystem::create_directory(Dir.Join("pictures"));
    std::filesystem::create_directory(Dir.Join("colours"));
    const std::string view = Dir.Write("views/v.v56", ViewOfWidth(5));
    Dir.Write("views/w.v56", ViewOfWidth(6));
    Dir.Write("pictures/p.p56", PictureOfWidth(7));
    Dir.Write("pictures/q.p56", PictureOfWidth(8));
    const std::string palette = Dir.Write("colours/red.pal", RedPalette());

    std::vector<std::string> listed;
    rtl::TSearchRec rec;
    for (int r = rtl::FindFirst(Dir.Join("pictures/*.p56"), rec); r == 0; r = rtl::FindNext(rec))
        listed.push_back(rec.Name);
    std::sort(listed.begin(), listed.end(), rtl::NaturalLess); // the walk's order
    ASSERT_EQ(listed.size(), 2u);

    Form->OpenFiles({view, Dir.Join("pictures/" + listed[0]), palette});
    EXPECT_EQ(Form->OpenDialog().FileName, Full(Dir.Join("pictures/" + listed[0])));
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
    EXPECT_EQ(Label("lbl_cl_Width"), listed[1] == "q.p56" ? "8" : "7");
    EXPECT_TRUE(TakeErrors().empty());
}

// --standalone checks the box before the files open, so their prefixes are skipped.
TEST_F(TOpeningTest, StandaloneFromTheCommandLine) {
    const std::string view = Dir.Write("s.v56", enc::StandaloneView(ViewOfWidth(9), 0x10));
    const std::string picture = Dir.Write("s.p56", enc::StandalonePicture(PictureOfWidth(11)));

    Form->OpenCommandLine(Parse({"--standalone", view.c_str(), picture.c_str()}));
    EXPECT_TRUE(chk_AsStandalone().Checked());
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Label("lbl_cl_Width"), "11");
    EXPECT_EQ(Label("lbl_pi_Loops"), "1");

    // Without it the prefix is read as data: the view no longer shows its 9-pixel cell.
    res::TResourceState state;
    viewer::TForm1 form(App, state);
    form.OpenCommandLine(Parse({view.c_str()}));
    EXPECT_FALSE(form.Control<forms::TCheckBox>("chk_AsStandalone").Checked());
    EXPECT_NE(form.Control<forms::TLabel>("lbl_cl_Width").Caption(), "9");
}

// A file that fails does not stop the files after it. One failure is its own error box; several
// give one box that lists each file with its error, the first 20 of a long list by name.
TEST_F(TOpeningTest, FailingFilesDoNotStopTheOthers) {
    const std::string notes = Dir.Write("notes.txt", ViewOfWidth(2));
    const std::string bare = Dir.Write("README", ViewOfWidth(2));
    const std::string good = Dir.Write("good.v56", ViewOfWidth(7));
    const std::string picture = Dir.Write("good.p56", PictureOfWidth(3));

    Form->OpenFiles({good, Dir.Join("missing.v56"), notes, picture, bare});
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Text, "3 files could not be opened:\n" + Full(Dir.Join("missing.v56")) +
                                  ": File not found\n" + viewer::UnknownKindText(Full(notes)) +
                                  "\n" + viewer::UnknownKindText(Full(bare)));
    Errors.clear();
    EXPECT_EQ(Label("lbl_cl_Width"), "3"); // the picture opened after the failures
    EXPECT_EQ(State.Kind, res::lkPicture);
    EXPECT_EQ(Form->OpenDialog().FileName, Full(picture));

    Form->OpenFiles({Dir.Join("missing.v56"), good});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"File not found."});

    std::vector<std::string> many;
    for (int i = 0; i < 500; ++i)
        many.push_back(Dir.Join("gone" + std::to_string(i) + ".v56"));
    Form->OpenFiles(many);
    ASSERT_EQ(Errors.size(), 1u);
    const std::string& text = Errors[0].Text;
    EXPECT_EQ(text.rfind("500 files could not be opened:\n", 0), 0u) << text;
    EXPECT_THAT(text, HasSubstr(Full(many[19]) + ": File not found\nand 480 more."));
    EXPECT_THAT(text, Not(HasSubstr(Full(many[20]))));
    Errors.clear();
}

// The window takes a drag only when it carries local files, and nothing but local files.
TEST_F(TOpeningTest, DragAcceptedOnlyWithLocalFiles) {
    const std::string view = Dir.Write("v.v56", ViewOfWidth(4));
    const struct {
        const char* What;
        QList<QUrl> Urls;
        QString Text;
        bool Accepted;
    } cases[] = {
        {"one local file", {QUrl::fromLocalFile(QString::fromStdString(view))}, {}, true},
        {"two local files",
         {QUrl::fromLocalFile(QString::fromStdString(view)), QUrl::fromLocalFile("/x/y.pal")},
         {},
         true},
        {"a web address", {QUrl("https://example.org/v.v56")}, {}, false},
        {"local and web",
         {QUrl::fromLocalFile(QString::fromStdString(view)), QUrl("https://example.org/a.v56")},
         {},
         false},
        {"text", {}, QString::fromStdString(view), false},
    };
    for (const auto& c : cases) {
        QMimeData data;
        if (!c.Urls.isEmpty()) data.setUrls(c.Urls);
        if (!c.Text.isEmpty()) data.setText(c.Text);
        EXPECT_EQ(DragAccepted(Form->Window(), data), c.Accepted) << c.What;
        // Over a control the window takes it all the same: the controls take no drops.
        EXPECT_EQ(DragAccepted(Image1().Widget(), data), c.Accepted) << c.What << " on Image1";
        DragAndDrop(Form->Window(), data);
        QCoreApplication::sendPostedEvents();
    }
    // Of all the drops only the accepted ones opened the view.
    EXPECT_EQ(Label("lbl_cl_Width"), "4");
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"File not found."});
}

// Dropped files open as on the command line, in order, once the drop has ended.
TEST_F(TOpeningTest, DroppedFilesOpenInOrder) {
    const std::string palette = Dir.Write("red.pal", RedPalette());
    const std::string view = Dir.Write("one.v56", ViewOfWidth(6, 1));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(palette)),
                  QUrl::fromLocalFile(QString::fromStdString(Dir.Join("gone.p56"))),
                  QUrl::fromLocalFile(QString::fromStdString(view))});
    DragAndDrop(Image1().Widget(), data);
    EXPECT_EQ(Label("lbl_cl_Width"), "0"); // nothing opens inside the drop itself
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Label("lbl_cl_Width"), "6");
    EXPECT_EQ(ShownPixel(), qRgb(255, 0, 0)); // the palette came first
    EXPECT_TRUE(Button("Button4").Enabled());
    const std::vector<std::string> errors = TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("File not found"));
}
