#include "ViewerFixture.h"
#include "rtl/DirSearch.h"
#include "rtl/NaturalOrder.h"

#include <algorithm>
#include <filesystem>
#include <map>

using testing_support::CountingCell;

namespace {

// A one-loop view whose only cell is width pixels wide, so each file shows who it is.
enc::TBytes ViewOfWidth(std::uint16_t width) {
    enc::TViewSpec v;
    v.MaxWidth = width;
    v.Loops = {{0, 0, {CountingCell(width, 1)}}};
    return enc::EncodeView(v);
}

enc::TBytes PictureOfWidth(std::uint16_t width) {
    enc::TPictureSpec p;
    p.Cells = {CountingCell(width, 1)};
    return enc::EncodePicture(p);
}

} // namespace

class TBrowsingTest : public TViewerTest {
  protected:
    // Writes files whose cells are 1, 2, 3... pixels wide; returns name -> width.
    std::map<std::string, std::string> WriteViews(const std::vector<std::string>& names) {
        std::map<std::string, std::string> widths;
        for (std::size_t i = 0; i < names.size(); ++i) {
            Dir.Write(names[i], ViewOfWidth(static_cast<std::uint16_t>(i + 1)));
            widths[names[i]] = std::to_string(i + 1);
        }
        return widths;
    }
};

// Three matches: "Next >>>" goes on from the file opened, whichever it is, round the folder to
// the file before it (every other file once), and the click after that ends the walk; a load after
// the end starts a fresh one. A file the listing lacks (hidden) keeps its place in the order.
TEST_F(TBrowsingTest, ThreeFileWalk) {
    auto width = WriteViews({"a.v56", "b.V56", "c.v56"});
    Dir.Write("other.p56", PictureOfWidth(50));
    Dir.Write(".hidden.v56", ViewOfWidth(60));
    std::filesystem::create_directory(Dir.Join("folder.v56"));
    const auto listed = Listed(Dir.Path() + "/*.v56");
    ASSERT_EQ(listed.size(), 3u);

    for (std::size_t opened = 0; opened < listed.size(); ++opened) {
        LoadView(Dir.Join(listed[opened]));
        EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[opened]);
        EXPECT_TRUE(Button("Button4").Enabled());
        const std::string& last = listed[(opened + 2) % 3];
        for (std::size_t step = 1; step < listed.size(); ++step) {
            const std::string& shown = listed[(opened + step) % 3];
            Next();
            EXPECT_EQ(Form->Caption(), "Pixmoor: " + shown) << opened;
            EXPECT_EQ(Label("lbl_cl_Width"), width[shown]) << opened;
            EXPECT_TRUE(Button("Button4").Enabled()) << opened;
        }
        Next();
        EXPECT_FALSE(Button("Button4").Enabled()) << opened;
        EXPECT_EQ(Form->Caption(), "Pixmoor: " + last) << opened;
        EXPECT_EQ(Label("lbl_cl_Width"), width[last]) << opened;
    }
    EXPECT_TRUE(TakeErrors().empty());

    LoadView(Dir.Join(".hidden.v56")); // sorts before the others
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[0]);
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Form->Caption(), "Pixmoor: .hidden.v56");
    EXPECT_EQ(Label("lbl_cl_Width"), "60");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(TBrowsingTest, OneFileWalk) {
    WriteViews({"only.v56"});
    LoadView(Dir.Join("only.v56"));
    Next();
    EXPECT_FALSE(Button("Button4").Enabled());
    EXPECT_EQ(Form->Caption(), "Pixmoor: only.v56");
    EXPECT_EQ(Label("lbl_cl_Width"), "1");
}

// A view opened under "All Files" as x.dat walks the folder's .dat files, each as a view.
TEST_F(TBrowsingTest, DatFilesWalkAsViews) {
    auto width = WriteViews({"x.dat", "y.DAT"});
    Dir.Write("z.v56", ViewOfWidth(70));
    const auto listed = Listed(Dir.Path() + "/*.dat");
    LoadView(Dir.Join(listed[0]));
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
    EXPECT_EQ(Label("lbl_cl_Width"), width[listed[1]]);
    EXPECT_EQ(State.Kind, res::lkView);
    Next();
    EXPECT_FALSE(Button("Button4").Enabled());
}

// A name without an extension gives a mask that matches every ordinary file of the folder.
TEST_F(TBrowsingTest, MaskWithoutExtension) {
    auto width = WriteViews({"first", "second", "third.v56"});
    const auto listed = Listed(Dir.Path() + "/*");
    ASSERT_EQ(listed.size(), 3u);
    LoadView(Dir.Join("first"));
    EXPECT_EQ(Form->BrowseMaskText(), Dir.Path() + "/*");
    Next();
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[2]);
    EXPECT_EQ(Label("lbl_cl_Width"), width[listed[2]]);
    Next();
    EXPECT_FALSE(Button("Button4").Enabled());
}

// Pictures walk as pictures; a palette from another folder leaves the walk's folder alone.
TEST_F(TBrowsingTest, PicturesAndPalettesFromElsewhere) {
    Dir.Write("p1.p56", PictureOfWidth(1));
    Dir.Write("p2.p56", PictureOfWidth(2));
    const auto listed = Listed(Dir.Path() + "/*.p56");
    LoadPicture(Dir.Join(listed[0]));
    testing_support::TTempDir elsewhere;
    LoadPalette(elsewhere.Write("x.pal", enc::EncodePalFile(0, {{1, 2, 3, 0}}, true)));
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
    EXPECT_EQ(State.Kind, res::lkPicture);
    EXPECT_EQ(Label("lbl_cl_Width"), listed[1] == "p1.p56" ? "1" : "2");
}

// A broken file in the walk: its error, the caption names the file held, the next click goes on.
TEST_F(TBrowsingTest, ErrorInTheMiddleOfAWalk) {
    WriteViews({"a.v56", "b.v56", "c.v56"});
    const auto listed = Listed(Dir.Path() + "/*.v56");
    Dir.Write(listed[1], enc::EncodeView(enc::TViewSpec{})); // a view without loops
    LoadView(Dir.Join(listed[0]));
    Next();
    EXPECT_EQ(TakeErrors(), (std::vector<std::string>{"Scrollbar property out of range."}));
    // Its data replaced the previous file's before the error: the caption names it.
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[1]);
    EXPECT_EQ(Form->BrowseState(), viewer::TBrowseState::bsWalking);
    Next();
    EXPECT_EQ(Form->Caption(), "Pixmoor: " + listed[2]);
    EXPECT_TRUE(TakeErrors().empty());
}

// A search that finds nothing (the folder is gone) disables the button and closes the search.
TEST_F(TBrowsingTest, FolderGoneBeforeTheClick) {
    testing_support::TTempDir gone;
    const std::string name = gone.Write("a.v56", ViewOfWidth(1));
    LoadView(name);
    std::filesystem::remove_all(gone.Path());
    Next();
    EXPECT_FALSE(Button("Button4").Enabled());
    EXPECT_EQ(Form->BrowseState(), viewer::TBrowseState::bsNoSearch);
    EXPECT_TRUE(TakeErrors().empty());
}

// The walk goes in natural, case-insensitive name order, listed once when it starts: a file added
// during the walk is not visited. PageDown is "Next >>>", PageUp goes back one file from the file
// opened or shown, also after the end, and round from the folder's first to its last.
TEST_F(TBrowsingTest, NaturalOrderAndPageKeys) {
    auto width = WriteViews({"img10.v56", "IMG2.v56", "b.v56", "img1.v56", "Img01.v56"});
    LoadView(Dir.Join("img10.v56"));
    Press(Qt::Key_PageUp); // back from the file opened
    EXPECT_EQ(Form->Caption(), "Pixmoor: IMG2.v56");
    LoadView(Dir.Join("b.v56"));
    Press(Qt::Key_PageUp); // round from the first to the last
    EXPECT_EQ(Form->Caption(), "Pixmoor: img10.v56");
    LoadView(Dir.Join("IMG2.v56"));
    struct Step {
        Qt::Key Key;
        const char* Shown;
        bool NextEnabled;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, "img10.v56", true}, // the one after "IMG2.v56"
        {Qt::Key_PageDown, "b.v56", true},     // round to the folder's first
        {Qt::Key_PageDown, "Img01.v56", true}, {Qt::Key_PageUp, "b.v56", true},
        {Qt::Key_PageDown, "Img01.v56", true}, {Qt::Key_PageDown, "img1.v56", true},
        {Qt::Key_PageDown, "img1.v56", false}, // the end, before the file opened
        {Qt::Key_PageUp, "Img01.v56", true},   {Qt::Key_PageDown, "img1.v56", true},
    };
    for (const Step& step : steps) {
        if (step.Shown == std::string("b.v56")) Dir.Write("c.v56", ViewOfWidth(99));
        Press(step.Key);
        EXPECT_EQ(Form->Caption(), std::string("Pixmoor: ") + step.Shown);
        EXPECT_EQ(Label("lbl_cl_Width"), width[step.Shown]) << step.Shown;
        EXPECT_EQ(Button("Button4").Enabled(), step.NextEnabled) << step.Shown;
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST(NaturalOrder, NamesAsAPersonSortsThem) {
    std::vector<std::string> names = {"x10.v56", "X9.v56", "a.v56", "x010b", "x10a",   "B.v56",
                                      "x2",      "",       "10",    "9",     "x10.V56"};
    std::sort(names.begin(), names.end(), rtl::NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"", "9", "10", "a.v56", "B.v56", "x2", "X9.v56",
                                               "x10.V56", "x10.v56", "x10a", "x010b"}));
}
