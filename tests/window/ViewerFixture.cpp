/*
 * Drives the viewer window from tests through its own controls, and builds the sample data and
 * expected pixels they compare with. A load queues a dialog answer and clicks a button; the dialog
 * hook takes that answer from the front of the queue, and the error hook collects whatever goes
 * wrong. Label, CellLabels and ScreenOfImage1 then read the outcome back from the window. Free
 * helpers run the exporter and list files in sorted order.
 */
#include "ViewerFixture.h"

#include "rtl/DirSearch.h"
#include "rtl/NaturalOrder.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <algorithm>

QRgb ColourOf(int index) {
    const enc::TColour c = DistinctColours()[static_cast<std::size_t>(index)];
    return qRgb(c.Red, c.Green, c.Blue);
}

enc::TViewSpec ShiftedView() {
    using testing_support::CountingCell;
    enc::TViewSpec v;
    enc::TCellSpec a = CountingCell(100, 70);
    a.Transparent = 5;
    a.XShift = 0xFFFD; // -3
    enc::TCellSpec b = CountingCell(3, 2, 0x0A);
    b.Transparent = 2;
    b.YShift = 4;
    enc::TCellSpec c = CountingCell(7, 5, 0x0A, true);
    c.Transparent = 9;
    c.XShift = 20;
    c.YShift = 0xFFF6; // -10
    v.Loops = {{0, 0, {a, b, c}}, {0, 0, {CountingCell(2, 2), CountingCell(4, 3)}}};
    v.Palette = enc::PaletteBlock(0, DistinctColours());
    return v;
}

// The error hook is set before the form is built, so errors shown during construction or Show are
// collected too.
void TViewerTest::SetUp() {
    App.ShowErrorHook = [this](const forms::TErrorBox& box) { Errors.push_back(box); };
    Form = std::make_unique<viewer::TForm1>(App, State);
    Form->OpenDialog().RunHook = [this](forms::TOpenDialog& dialog) {
        DialogFilters.push_back(dialog.Filter);
        if (Answers.empty()) {
            ADD_FAILURE() << "the dialog ran without a scripted answer";
            // Acts as a cancel, since front() on an empty queue is undefined. The type is spelled
            // out because both returns of the lambda must deduce the same one.
            return std::optional<std::string>();
        }
        auto answer = Answers.front();
        Answers.pop_front();
        return answer;
    };
    Form->Show();
}

// A leftover answer means that a dialog the test counted on never ran.
void TViewerTest::TearDown() {
    EXPECT_TRUE(Answers.empty()) << "unused dialog answers";
}

// The answer has to be queued before the click, which runs the dialog.
void TViewerTest::LoadView(const std::string& name) {
    Answer(name);
    Button("Button2").Click();
}

void TViewerTest::LoadPicture(const std::string& name) {
    Answer(name);
    Button("Button3").Click();
}

void TViewerTest::LoadPalette(const std::string& name) {
    Answer(name);
    Button("Button1").Click();
}

void TViewerTest::Next() {
    Button("Button4").Click();
}

void TViewerTest::StepRight(forms::TScrollBar& bar) {
    static_cast<QScrollBar*>(bar.Widget())->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TViewerTest::StepLeft(forms::TScrollBar& bar) {
    static_cast<QScrollBar*>(bar.Widget())->triggerAction(QAbstractSlider::SliderSingleStepSub);
}

// A control that is not a label fails the cast and throws just as a missing one does.
std::string TViewerTest::Label(const std::string& name) const {
    auto* label = dynamic_cast<forms::TLabel*>(Form->FindControl(name));
    if (!label) throw std::logic_error("no label " + name);
    return label->Caption();
}

std::vector<std::string> TViewerTest::CellLabels() const {
    std::vector<std::string> values;
    for (const char* name : {"lbl_cl_Width", "lbl_cl_Height", "lbl_cl_Compress", "lbl_cl_Transp",
                             "lbl_cl_XShift", "lbl_cl_YShift"})
        values.push_back(Label(name));
    return values;
}

QImage TViewerTest::ScreenOfImage1() const {
    return Image1().Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// File names and details are dropped with the boxes, so a test that checks them reads Errors
// directly.
std::vector<std::string> TViewerTest::TakeErrors() {
    std::vector<std::string> texts;
    for (const auto& box : Errors)
        texts.push_back(box.Text);
    Errors.clear();
    return texts;
}

QImage TViewerTest::Expected(const enc::TCellSpec& cell, const res::TPalette& palette) {
    QImage image(cell.Width, cell.Height, QImage::Format_RGB32);
    for (int y = 0; y < cell.Height; ++y)
        for (int x = 0; x < cell.Width; ++x) {
            // Pixels are stored row by row: in a cell 5 wide, x 2 of row 1 is index 1 * 5 + 2 = 7.
            const res::TPalEntry& e =
                palette[cell.Pixels[static_cast<std::size_t>(y * cell.Width + x)]];
            image.setPixel(x, y, qRgb(e.Red, e.Green, e.Blue));
        }
    return image;
}

// An expected image without pixels matches any screen; otherwise it must fit inside screen.
bool TViewerTest::ShowsAtTopLeft(const QImage& screen, const QImage& expected) {
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if (screen.pixel(x, y) != expected.pixel(x, y)) return false;
    return true;
}

void TViewerTest::Activate() {
    QWidget* window = Form->Window();
    if (QApplication::activeWindow() == window) return;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 5000))
        ADD_FAILURE() << "the window did not become active within 5 seconds";
}

void TViewerTest::Press(int key, Qt::KeyboardModifiers modifiers) {
    Activate();
    // Keys go to the focused widget, which exists only while a window is active, hence Activate
    // first.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form->Window();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

TRunResult RunExporter(const std::string& args) {
    const testing_support::TRun run =
        testing_support::Shell("timeout 60 " + std::string(PIXMOOR_EXPORT_BIN) + " " + args);
    // timeout exits with 124 when it has to stop the program, so the note tells a hang from an
    // ordinary failure.
    return {run.Status,
            run.Out + (run.Status == 124 ? "\npixmoor-export did not end within 60 s" : "")};
}

std::vector<std::string> Listed(const std::string& mask) {
    std::vector<std::string> names;
    rtl::TSearchRec rec;
    for (int r = rtl::FindFirst(mask, rec); r == 0; r = rtl::FindNext(rec))
        names.push_back(rec.Name);
    std::sort(names.begin(), names.end(), rtl::NaturalLess);
    return names;
}
