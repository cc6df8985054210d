// Editing cells in the cell window: a cell replaced from a PNG under the importer's rules shows in
// both windows and marks their titles; Save As writes the edit and keeps every other byte; undo;
// the question before unsaved changes are lost; bad images; saves of the external editor that
// arrive for a file no longer held. Real widgets, offscreen.

#include "ViewerFixture.h"
#include "exporting/ExportBytes.h"
#include "exporting/Png.h"
#include "importing/Import.h"
#include "importing/Texts.h"
#include "resources/CellChoice.h"
#include "viewer/CellWindow.h"
#include "viewer/Commands.h"

#include <QApplication>
#include <QTest>
#include <filesystem>

using testing_support::CountingCell;
using testing_support::ReadAll;

namespace {

constexpr int kLimitMs = 10'000;

// A view whose loop 0, cell 1 (3 x 2, run-length) is the cell edited; see ShiftedView.
enc::TBytes Original() {
    return enc::EncodeView(ShiftedView());
}

// The cell of bytes (a whole view file, read as standalone where asked).
res::TDecodedCell CellOf(const enc::TBytes& bytes, int loop, int cell, bool standalone = false) {
    res::TResourceState state;
    state.LoadBytes(res::lkView, bytes, standalone);
    return res::DecodeChosenCell(state, loop, cell);
}

std::vector<std::uint8_t> PixelsOf(const res::TCellImage& image) {
    return {image.Pixels.get(), image.Pixels.get() + static_cast<std::size_t>(image.Width) *
                                                         static_cast<std::size_t>(image.Height)};
}

// A PNG of width x 2 pixels of index 1, in palette but for index 1, which is #010203 (a colour
// not in palette, unless palette has it elsewhere).
enc::TBytes OneColourPng(int width, const res::TPalette& palette, bool foreign) {
    res::TCellImage image(width, 2, 1000);
    std::fill_n(image.Pixels.get(), 2 * width, std::uint8_t{1});
    res::TPalette colours = palette;
    if (foreign) {
        colours[1].Red = 1;
        colours[1].Green = 2;
        colours[1].Blue = 3;
    }
    return exporting::EncodeIndexedPng(image, colours, std::nullopt);
}

bool ShowsColour(const QImage& screen, QRgb colour) {
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if ((screen.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    return false;
}

} // namespace

class TCellEditTest : public TViewerTest {
  protected:
    void SetUp() override {
        TViewerTest::SetUp();
        App.AskHook = [this](const std::string& question) {
            Asked.push_back(question);
            return ReplaceAnswer;
        };
        App.AskSaveHook = [this](const std::string& question) {
            SaveQuestions.push_back(question);
            return SaveAnswer;
        };
        Form->SaveAsDialog().RunHook = [this](forms::TSaveDialog&) {
            if (SaveAnswers.empty()) {
                ADD_FAILURE() << "the save dialog ran without a scripted answer";
                return std::optional<std::string>();
            }
            auto answer = SaveAnswers.front();
            SaveAnswers.pop_front();
            return answer;
        };
        Window = &Form->OpenCellWindow();
        Window->ImageDialog().RunHook = [this](forms::TOpenDialog&) {
            return std::optional<std::string>(NextImage);
        };
        QApplication::processEvents();
    }
    void TearDown() override {
        EXPECT_TRUE(SaveAnswers.empty()) << "unused save dialog answers";
        TViewerTest::TearDown();
    }

    // Loads the view (standalone where asked) and shows loop 0, cell 1.
    void LoadEdited(const enc::TBytes& file, bool standalone = false) {
        chk_AsStandalone().SetChecked(standalone);
        FileName = Dir.Write("walk.v56", file);
        LoadView(FileName);
        Window->SelectCell(1);
        ASSERT_EQ(Window->ShownCell(), 1);
    }

    // The cell PNG as "Edit in Image Editor" writes it, of loop 0, cell 1 as it is held, with
    // pixel 0 set to index (none: unchanged) and the shifts moved by dx, dy.
    std::string EditedPng(std::optional<std::uint8_t> index, int dx, int dy,
                          const std::string& name = "walk-loop0-cell1.png") {
        res::TDecodedCell cell = res::DecodeChosenCell(State, 0, 1);
        if (index) cell.Image.Pixels.get()[0] = *index;
        cell.Record.XShift = static_cast<std::int16_t>(cell.Record.XShift + dx);
        cell.Record.YShift = static_cast<std::int16_t>(cell.Record.YShift + dy);
        return Dir.Write(name,
                         exporting::CellPng(cell, 1, State.MaxCellPixels, State.Palette, false));
    }

    // Puts an opener in place of the desktop's that records the files it is given, with a short
    // settle time; the files opened so far.
    const std::vector<std::string>& RecordOpenedFiles() {
        Window->ReplaceEditorOpener(
            [this](const std::string& path) {
                Opened.push_back(path);
                return true;
            },
            50);
        return Opened;
    }
    std::vector<std::string> Opened;

    void ReplaceFrom(const std::string& png) {
        NextImage = png;
        Window->Commands().ReplaceCell.Execute();
    }

    enc::TBytes HeldData() const {
        const auto data = State.FileData->span();
        return {data.begin(), data.end()};
    }

    viewer::TCellWindow* Window = nullptr;
    std::string FileName;
    std::string NextImage;
    bool ReplaceAnswer = true;
    forms::TSaveChoice SaveAnswer = forms::TSaveChoice::scCancel;
    std::deque<std::optional<std::string>> SaveAnswers;
    std::vector<std::string> Asked, SaveQuestions;
};

// A pixel and a shift changed in the editor: the main window's labels and image and the cell
// window's canvas show the edit at once, both titles are marked; Save As writes exactly what the
// importer's writer makes of the original with that edit (every other byte the original's), then
// the titles name the saved file, unmarked.
TEST_F(TCellEditTest, ReplacedCellShowsInBothWindowsAndSavesAsTheImporterWrites) {
    const enc::TBytes original = Original();
    LoadEdited(original);
    const unsigned held = Form->HeldCount();
    constexpr std::uint8_t kNew = 200; // a colour the cell does not hold
    ASSERT_FALSE(ShowsColour(Window->Canvas().Viewport()->grab().toImage(), ColourOf(kNew)));
    Window->Filmstrip().Viewport()->grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Filmstrip().Making(); }, kLimitMs))
        << "the filmstrip's pictures did not arrive within 10 seconds";
    ASSERT_FALSE(ShowsColour(Window->Filmstrip().Picture(1), ColourOf(kNew)));
    ReplaceFrom(EditedPng(kNew, 2, -1));
    EXPECT_TRUE(TakeErrors().empty());

    EXPECT_NE(Form->HeldCount(), held);
    EXPECT_EQ(Form->Caption(), "Pixmoor: *walk.v56");
    EXPECT_EQ(Window->Caption().rfind("*walk.v56 - loop 0, cell 1 - ", 0), 0U) << Window->Caption();
    EXPECT_EQ(Label("lbl_cl_XShift"), "2");
    EXPECT_EQ(Label("lbl_cl_YShift"), "3");
    EXPECT_EQ(QColor(Image1().ShownImage().pixel(0, 0)).rgb() & 0xFFFFFF,
              ColourOf(kNew) & 0xFFFFFF);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsColour(Window->Canvas().Viewport()->grab().toImage(), ColourOf(kNew)));
    EXPECT_TRUE(Window->Commands().UndoReplacement.Enabled());
    // The filmstrip's picture of the cell is made anew, from the edited data.
    Window->Filmstrip().Viewport()->grab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Window->Filmstrip().Making(); }, kLimitMs))
        << "the filmstrip's pictures did not arrive within 10 seconds";
    EXPECT_TRUE(ShowsColour(Window->Filmstrip().Picture(1), ColourOf(kNew)));

    imp::TCellEdit edit;
    edit.Loop = 0;
    edit.Cell = 1;
    const res::TDecodedCell before = CellOf(original, 0, 1);
    edit.Content.Width = 3;
    edit.Content.Height = 2;
    edit.Content.Pixels = PixelsOf(before.Image);
    edit.Content.Pixels[0] = kNew;
    edit.Content.XShift = 2;
    edit.Content.YShift = 3;
    imp::TImportPlan plan;
    plan.Edits.push_back(edit);
    const enc::TBytes expected = imp::ApplyImport(original, res::lkView, false, plan).Bytes;

    const std::string saved = Dir.Join("saved.v56");
    SaveAnswers.push_back(saved);
    Window->Commands().SaveAs.Execute();
    EXPECT_EQ(ReadAll(saved), expected);
    const res::TDecodedCell after = CellOf(ReadAll(saved), 0, 1);
    EXPECT_EQ(PixelsOf(after.Image), edit.Content.Pixels);
    EXPECT_EQ(after.Record.XShift, 2);
    EXPECT_EQ(after.Record.YShift, 3);
    EXPECT_EQ(ReadAll(FileName), original) << "the file read stays as it was";
    EXPECT_EQ(Form->Caption(), "Pixmoor: saved.v56");
    EXPECT_EQ(Window->Caption().rfind("saved.v56 - loop 0, cell 1 - ", 0), 0U) << Window->Caption();
    EXPECT_TRUE(Asked.empty()) << "no file stood under the name";
    EXPECT_TRUE(TakeErrors().empty());
}

// The exported PNG back unchanged changes nothing: no mark, nothing to undo, and Save As writes
// the file byte for byte, the standalone prefix included.
TEST_F(TCellEditTest, UnchangedImageLeavesTheFileAsItWas) {
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone ? "standalone" : "plain");
        const enc::TBytes file = standalone ? enc::StandaloneView(Original(), 5) : Original();
        LoadEdited(file, standalone);
        ReplaceFrom(EditedPng(std::nullopt, 0, 0));
        EXPECT_TRUE(TakeErrors().empty());
        EXPECT_FALSE(Form->HasUnsavedChanges());
        EXPECT_FALSE(Window->Commands().UndoReplacement.Enabled());
        EXPECT_EQ(Form->Caption(), "Pixmoor: walk.v56");
        const std::string saved = Dir.Join(standalone ? "same-standalone.v56" : "same.v56");
        SaveAnswers.push_back(saved);
        Window->Commands().SaveAs.Execute();
        EXPECT_EQ(ReadAll(saved), file);
        // An edit of a standalone file keeps its prefix too.
        ReplaceFrom(EditedPng(7, 0, 0));
        const std::string edited = Dir.Join(standalone ? "edit-standalone.v56" : "edit.v56");
        SaveAnswers.push_back(edited);
        Window->Commands().SaveAs.Execute();
        const enc::TBytes written = ReadAll(edited);
        const std::size_t prefix = file.size() - State.FileData->size();
        ASSERT_GE(written.size(), prefix);
        EXPECT_TRUE(
            std::equal(file.begin(), file.begin() + static_cast<long>(prefix), written.begin()));
        EXPECT_EQ(CellOf(written, 0, 1, standalone).Image.Pixels.get()[0], 7);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// Each undo puts back the data held before the last replacement, byte for byte; undoing the
// last one leaves the resource unmarked.
TEST_F(TCellEditTest, UndoReturnsThePreviousBytes) {
    LoadEdited(Original());
    const enc::TBytes first = HeldData();
    ReplaceFrom(EditedPng(30, 0, 0, "a-loop0-cell1.png"));
    const enc::TBytes second = HeldData();
    ReplaceFrom(EditedPng(31, 1, 1, "b-loop0-cell1.png"));
    ASSERT_NE(HeldData(), second);
    Window->Commands().UndoReplacement.Execute();
    EXPECT_EQ(HeldData(), second);
    EXPECT_TRUE(Form->HasUnsavedChanges());
    EXPECT_EQ(QColor(Image1().ShownImage().pixel(0, 0)).rgb() & 0xFFFFFF, ColourOf(30) & 0xFFFFFF);
    Window->Commands().UndoReplacement.Execute();
    EXPECT_EQ(HeldData(), first);
    EXPECT_FALSE(Form->HasUnsavedChanges());
    EXPECT_EQ(Form->Caption(), "Pixmoor: walk.v56");
    EXPECT_FALSE(Window->Commands().UndoReplacement.Enabled());
    EXPECT_TRUE(TakeErrors().empty());
}

// With unsaved changes, closing the main window and every way of loading another view ask
// first: Cancel leaves everything as it was, Discard goes on, Save writes the file through
// Save As first (and a cancelled Save As is a Cancel). Loading a palette does not ask.
TEST_F(TCellEditTest, UnsavedChangesAskBeforeTheyAreLost) {
    using forms::TSaveChoice;
    const std::string other = Dir.Write("other.v56", Original());
    const std::vector<std::pair<std::string, std::function<void()>>> actions = {
        {"close", [this] { Form->Window()->close(); }},
        {"load", [this] { Button("Button2").Click(); }},
        {"next", [this] { Next(); }},
        {"previous", [this] { Form->Commands().PreviousFile.Execute(); }},
        {"drop", [&] { Form->OpenFiles({other}); }},
    };
    for (const auto& [what, act] : actions) {
        SCOPED_TRACE(what);
        for (const TSaveChoice answer :
             {TSaveChoice::scCancel, TSaveChoice::scDiscard, TSaveChoice::scSave}) {
            SCOPED_TRACE(static_cast<int>(answer));
            Form->Show();
            SaveAnswer = TSaveChoice::scDiscard; // what the case before left goes
            LoadEdited(Original());
            ReplaceFrom(EditedPng(40, 0, 0));
            ASSERT_TRUE(Form->HasUnsavedChanges());
            const enc::TBytes edited = HeldData();
            const unsigned held = Form->HeldCount();
            SaveQuestions.clear();
            SaveAnswer = answer;
            const std::string saved = Dir.Join("kept-" + what + ".v56");
            std::filesystem::remove(saved);
            if (answer == TSaveChoice::scSave) SaveAnswers.push_back(saved);
            const bool goesOn = answer != TSaveChoice::scCancel;
            if (goesOn && what == "load") Answer(other);
            act();
            EXPECT_EQ(SaveQuestions,
                      std::vector<std::string>{"The changes to walk.v56 are not saved.\nSave them "
                                               "first?"});
            if (!goesOn) {
                EXPECT_EQ(HeldData(), edited);
                EXPECT_EQ(Form->HeldCount(), held);
                EXPECT_TRUE(Form->HasUnsavedChanges());
                EXPECT_TRUE(Form->Window()->isVisible());
                EXPECT_EQ(Form->Caption(), "Pixmoor: *walk.v56");
            } else if (what == "close") {
                EXPECT_FALSE(Form->Window()->isVisible());
            } else {
                EXPECT_NE(Form->HeldCount(), held);
                EXPECT_FALSE(Form->HasUnsavedChanges());
            }
            EXPECT_EQ(std::filesystem::exists(saved), answer == TSaveChoice::scSave);
            if (answer == TSaveChoice::scSave) {
                EXPECT_EQ(ReadAll(saved), edited);
            }
            EXPECT_TRUE(TakeErrors().empty());
        }
    }
    // A cancelled Save As cancels the close; a palette loads without a question.
    LoadEdited(Original());
    ReplaceFrom(EditedPng(41, 0, 0));
    SaveAnswer = TSaveChoice::scSave;
    SaveAnswers.push_back(std::nullopt);
    SaveQuestions.clear();
    EXPECT_FALSE(Form->Window()->close());
    EXPECT_TRUE(Form->HasUnsavedChanges());
    LoadPalette(Dir.Write("grey.pal", enc::EncodePalFile(0, DistinctColours(), false)));
    EXPECT_EQ(SaveQuestions.size(), 1U);
    EXPECT_TRUE(Form->HasUnsavedChanges());
}

// Save As onto a file that exists, the one read included, asks first; No asks for another name.
TEST_F(TCellEditTest, SaveAsAsksBeforeReplacingAFile) {
    LoadEdited(Original());
    ReplaceFrom(EditedPng(50, 0, 0));
    const enc::TBytes edited = HeldData();
    ReplaceAnswer = false;
    SaveAnswers.push_back(FileName);
    SaveAnswers.push_back(std::nullopt);
    Window->Commands().SaveAs.Execute();
    EXPECT_EQ(Asked, std::vector<std::string>{FileName + " already exists.\nReplace it?"});
    EXPECT_EQ(ReadAll(FileName), Original());
    EXPECT_TRUE(Form->HasUnsavedChanges());
    ReplaceAnswer = true;
    SaveAnswers.push_back(FileName);
    Window->Commands().SaveAs.Execute();
    EXPECT_EQ(ReadAll(FileName), edited);
    EXPECT_FALSE(Form->HasUnsavedChanges());
    EXPECT_TRUE(TakeErrors().empty());
}

// Bad images (an editor's save of another size among them): each gives one error box naming the
// image, and the held resource stays as it was.
TEST_F(TCellEditTest, BadImagesGiveOneMessageAndChangeNothing) {
    LoadEdited(Original());
    const enc::TBytes png = ReadAll(EditedPng(60, 0, 0));
    struct TCase {
        const char* Name;
        enc::TBytes Bytes;
        std::string Error; // the start of the message
    };
    const std::vector<TCase> cases = {
        {"truncated", enc::TBytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
         ""},
        {"empty", {}, ""},
        {"gif", ReadAll(Dir.Write("x.gif", {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0, 0, 0})),
         ""},
        {"colour", OneColourPng(3, State.Palette, true),
         "loop 0, cell 1: 6 pixels of colours not in the palette, the first at (0, 0): #010203"},
        {"size", OneColourPng(4, State.Palette, false),
         "loop 0, cell 1: the image is 4 \u00d7 2, not the cell's 3 \u00d7 2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const enc::TBytes before = HeldData();
        const std::string name = Dir.Write(std::string(c.Name) + ".png", c.Bytes);
        ReplaceFrom(name);
        ASSERT_EQ(Errors.size(), 1U);
        EXPECT_EQ(Errors.front().FileName, name);
        EXPECT_EQ(Errors.front().Text.rfind(c.Error, 0), 0U) << Errors.front().Text;
        Errors.clear();
        EXPECT_EQ(HeldData(), before);
        EXPECT_FALSE(Form->HasUnsavedChanges());
    }
}

// A colour not in the palette is refused naming the window's own way out; with "Nearest
// Colours" on, it takes the nearest entry and the report stands in the status line.
TEST_F(TCellEditTest, NearestColoursTakeColoursNotInThePalette) {
    LoadEdited(Original());
    const std::string name = Dir.Write("foreign.png", OneColourPng(3, State.Palette, true));
    const enc::TBytes before = HeldData();
    ReplaceFrom(name);
    ASSERT_EQ(Errors.size(), 1U);
    const std::string refused = Errors.front().Text;
    EXPECT_TRUE(refused.ends_with("use \"Nearest Colours\" (N) to take the nearest entries."))
        << refused;
    Errors.clear();
    EXPECT_EQ(HeldData(), before);

    Window->Commands().NearestColours.Execute();
    ASSERT_TRUE(Window->Commands().NearestColours.Checked());
    ReplaceFrom(name);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(Form->HasUnsavedChanges());
    EXPECT_EQ(Window->EditReport().rfind("warning: loop 0, cell 1: 6 pixels took the nearest "
                                         "palette entry",
                                         0),
              0U)
        << Window->EditReport();
    EXPECT_NE(Window->StatusText().find(Window->EditReport()), std::string::npos);
    const res::TDecodedCell cell = res::DecodeChosenCell(State, 0, 1);
    ASSERT_EQ(cell.Image.Width, 3);
    const std::uint8_t* pixels = cell.Image.Pixels.get();
    EXPECT_TRUE(std::all_of(pixels, pixels + 6, [&](std::uint8_t p) { return p == pixels[0]; }));
    EXPECT_NE(pixels[0], cell.Record.Transparent) << "a colour took the transparent entry";
}

// A reordered palette comes back mapped, and its warning stands in the status line.
TEST_F(TCellEditTest, WarningsGoToTheStatusLine) {
    LoadEdited(Original());
    res::TDecodedCell cell = res::DecodeChosenCell(State, 0, 1);
    res::TPalette rotated;
    for (std::size_t i = 0; i < 256; ++i)
        rotated[(i + 1) % 256] = State.Palette[i];
    for (int i = 0; i < 6; ++i)
        cell.Image.Pixels.get()[i] = static_cast<std::uint8_t>(cell.Image.Pixels.get()[i] + 1);
    ReplaceFrom(Dir.Write("rot-loop0-cell1.png",
                          exporting::EncodeIndexedPng(cell.Image, rotated, std::nullopt)));
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Window->EditReport(), imp::ReorderedText("loop 0, cell 1"));
    EXPECT_NE(Window->StatusText().find(Window->EditReport()), std::string::npos);
    // The pointer over the canvas adds its pixel; the report stays.
    Window->Canvas().OnHover(forms::TViewPixel{1, 0, 5, qRgb(1, 2, 3)});
    EXPECT_NE(Window->StatusText().find("x 1, y 0: index 5"), std::string::npos);
    EXPECT_NE(Window->StatusText().find(Window->EditReport()), std::string::npos)
        << Window->StatusText();
    EXPECT_FALSE(Form->HasUnsavedChanges()) << "the same indices came back";
}

// The external editor's saves replace the cell they were opened for; once another file is
// loaded, or the window closed, a save changes nothing.
TEST_F(TCellEditTest, EditorSavesReachOnlyTheFileTheyWereOpenedFor) {
    const std::vector<std::string>& opened = RecordOpenedFiles();
    LoadEdited(Original());
    Window->Commands().EditInEditor.Execute();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "walk-loop0-cell1.png");
    EXPECT_EQ(CellOf(Original(), 0, 1).Record.XShift, 0);
    const enc::TBytes edited = ReadAll(EditedPng(70, 3, 0, "edited.png"));
    enc::WriteFile(opened[0], edited);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->HasUnsavedChanges(); }, kLimitMs))
        << "the editor's save did not replace the cell within 10 seconds";
    EXPECT_EQ(Label("lbl_cl_XShift"), "3");

    // Another file loaded: the save of the earlier one changes nothing.
    SaveAnswer = forms::TSaveChoice::scDiscard;
    LoadView(Dir.Write("other.v56", Original()));
    const enc::TBytes held = HeldData();
    Window->ReplaceFromFile(Dir.Write("late.png", edited), Form->Edits().Loads() - 1, 0, 1);
    enc::WriteFile(opened[0], ReadAll(EditedPng(71, 0, 0, "again.png")));
    QTest::qWait(500);
    EXPECT_EQ(HeldData(), held);
    EXPECT_FALSE(Form->HasUnsavedChanges());

    // The window closed: its editor's folder goes, and nothing reaches the file.
    Window->SelectCell(1);
    Window->Commands().EditInEditor.Execute();
    ASSERT_EQ(opened.size(), 2U);
    Window->Window()->close();
    EXPECT_FALSE(std::filesystem::exists(opened[1]));
    QTest::qWait(300);
    EXPECT_EQ(HeldData(), held);
    EXPECT_TRUE(TakeErrors().empty());
}

// A picture's cell goes the same way: the editor's file is named as the exporter names a picture's
// cell, and Save As writes what the importer's writer makes of the picture with the edit.
TEST_F(TCellEditTest, PictureCellsAreEditedToo) {
    enc::TPictureSpec spec;
    spec.Cells = {CountingCell(4, 3), CountingCell(2, 5, 0x0A)};
    spec.Palette = enc::PaletteBlock(0, DistinctColours());
    const enc::TBytes original = enc::EncodePicture(spec);
    LoadPicture(Dir.Write("tiles.p56", original));
    Window->SelectCell(1);
    const std::vector<std::string>& opened = RecordOpenedFiles();
    Window->Commands().EditInEditor.Execute();
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(std::filesystem::path(opened[0]).filename(), "tiles-cell1.png");
    res::TDecodedCell cell = res::DecodeChosenCell(State, 0, 1);
    cell.Image.Pixels.get()[9] = 90;
    cell.Record.YShift = 6;
    enc::WriteFile(opened[0],
                   exporting::CellPng(cell, 1, State.MaxCellPixels, State.Palette, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->HasUnsavedChanges(); }, kLimitMs))
        << "the editor's save did not replace the cell within 10 seconds";
    EXPECT_EQ(Form->Caption(), "Pixmoor: *tiles.p56");

    imp::TImportPlan plan;
    imp::TCellEdit edit;
    edit.Cell = 1;
    edit.Content.Width = 2;
    edit.Content.Height = 5;
    edit.Content.Pixels = PixelsOf(cell.Image);
    edit.Content.XShift = cell.Record.XShift;
    edit.Content.YShift = 6;
    plan.Edits.push_back(edit);
    const std::string saved = Dir.Join("saved.p56");
    SaveAnswers.push_back(saved);
    Window->Commands().SaveAs.Execute();
    EXPECT_EQ(ReadAll(saved), imp::ApplyImport(original, res::lkPicture, false, plan).Bytes);
    EXPECT_EQ(Form->Caption(), "Pixmoor: saved.p56");
    EXPECT_TRUE(TakeErrors().empty());
}
