#include "TestFiles.h"
#include "forms/Dialogs.h"
#include "forms/ExitDeadline.h"
#include "forms/Form.h"
#include "forms/Graphics.h"
#include "forms/Tasks.h"
#include "resources/ResourceState.h"

#include <QApplication>
#include <QBuffer>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace forms;

namespace {

struct TFormsTest : ::testing::Test {
    void SetUp() override {
        App.ShowErrorHook = [this](const TErrorBox& box) { Errors.push_back(box); };
    }
    TApplication App{"/usr/bin/pixmoor"};
    TForm Form{App};
    std::vector<TErrorBox> Errors;
    std::vector<std::string> Events;
};

void Step(TScrollBar& bar, QAbstractSlider::SliderAction action) {
    static_cast<QScrollBar*>(bar.Widget())->triggerAction(action);
}

} // namespace

TEST_F(TFormsTest, ScrollBarChangeEventsRunInsideTheCall) {
    auto& a = Form.Add<TScrollBar>("a");
    auto& b = Form.Add<TScrollBar>("b");
    a.OnChange = [&](TControl*) {
        Events.push_back("a:" + std::to_string(a.Position()));
        b.SetPosition(a.Position() * 2); // nested: b's event runs before this call returns
        Events.push_back("a done");
    };
    b.OnChange = [&](TControl*) { Events.push_back("b:" + std::to_string(b.Position())); };
    a.SetPosition(3);
    EXPECT_EQ(Events, (std::vector<std::string>{"a:3", "b:6", "a done"}));

    Events.clear();
    a.SetPosition(3); // unchanged: nothing fires
    b.SetPosition(6);
    EXPECT_TRUE(Events.empty());
    a.SetPosition(500); // brought into range first
    EXPECT_EQ(a.Position(), 100);
}

TEST_F(TFormsTest, ScrollBarMaximumRules) {
    auto& bar = Form.Add<TScrollBar>("bar");
    bar.OnChange = [&](TControl*) { Events.push_back(std::to_string(bar.Position())); };
    bar.SetPosition(6);
    Events.clear();
    bar.SetMax(3); // below the position: the position follows, with its event
    EXPECT_EQ(bar.Position(), 3);
    EXPECT_EQ(Events, (std::vector<std::string>{"3"}));

    try {
        bar.SetMax(-1);
        FAIL() << "a maximum below the minimum was taken";
    } catch (const EScrollBarError& e) {
        EXPECT_STREQ(e.what(), "Scrollbar property out of range");
    }
    EXPECT_EQ(bar.Max(), 3);
    EXPECT_EQ(bar.Position(), 3);
    const auto* qt = static_cast<QScrollBar*>(bar.Widget());
    EXPECT_EQ(qt->maximum(), 3);
    EXPECT_EQ(qt->value(), 3);
}

// A user's arrow click moves by one and runs the change event; an error it raises is shown by
// the application, and the program goes on.
TEST_F(TFormsTest, ScrollBarUserStepsAndErrors) {
    auto& bar = Form.Add<TScrollBar>("bar");
    bar.SetMax(2);
    bar.OnChange = [&](TControl*) {
        Events.push_back(std::to_string(bar.Position()));
        if (bar.Position() == 2) throw std::runtime_error("File not found");
    };
    Step(bar, QAbstractSlider::SliderSingleStepAdd);
    Step(bar, QAbstractSlider::SliderPageStepAdd);
    Step(bar, QAbstractSlider::SliderSingleStepAdd); // at the maximum: no change
    EXPECT_EQ(Events, (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Text, "File not found.");
    Step(bar, QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar.Position(), 1);
}

TEST(ErrorDisplay, FullStopAndTitleRules) {
    const std::pair<const char*, const char*> texts[] = {
        {"File not found", "File not found."},
        {"Ends with a stop.", "Ends with a stop."},
        {"Code (x)", "Code (x)"}, // ')' sorts below '.'
        {"I/O error 32", "I/O error 32."},
        {"", ""},
    };
    for (const auto& [text, shown] : texts)
        EXPECT_EQ(TApplication::MessageText(text), shown) << text;
    const std::pair<const char*, const char*> titles[] = {
        {"pixmoor", "pixmoor"},    {"/usr/local/bin/pixmoor", "pixmoor"},
        {"PIXMOOR", "Pixmoor"},    {"./My.Viewer.bin", "My"},
        {"./my.viewer.bin", "my"},
    };
    for (const auto& [exe, title] : titles)
        EXPECT_EQ(TApplication::TitleFromExeName(exe), title) << exe;
}

TEST_F(TFormsTest, ErrorsFromAClickReachTheDisplay) {
    auto& button = Form.Add<TButton>("button");
    button.OnClick = [](TControl*) { throw std::runtime_error("File access denied"); };
    button.Click();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0].Title, "pixmoor");
    EXPECT_EQ(Errors[0].Text, "File access denied.");
}

// Without the hook, the real message box: stop icon, one OK button, the title and the text, and
// under it the file's name and the hint, nothing folded away behind a second button.
TEST(ErrorDisplay, RealMessageBox) {
    TApplication app("pixmoor");
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text, below, folded;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        title = box->windowTitle();
        text = box->text();
        below = box->informativeText();
        folded = box->detailedText();
        buttons = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
    });
    app.Guard([] {
        throw EFileContext("Scrollbar property out of range", "/data/a.v56", "Check the box.");
    });
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(title, "pixmoor");
    EXPECT_EQ(text, "Scrollbar property out of range.");
    EXPECT_EQ(below, "/data/a.v56\n\nCheck the box.");
    EXPECT_EQ(folded, "");
    EXPECT_EQ(buttons, 1);
}

TEST(OpenDialog, FilterParsing) {
    const auto entries = ParseFilter("Palettes|*.pal|All Files|*.*");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "Palettes");
    EXPECT_EQ(entries[0].Pattern, "*.pal");
    EXPECT_EQ(entries[1].Pattern, "*.*");
    EXPECT_EQ(QtNameFilters("Views|*.v56|All Files|*.*"),
              (QStringList{"Views (*.v56)", "All Files (*)"}));
    EXPECT_EQ(QtNameFilters("Images|*.bmp;*.png|Dangling"), (QStringList{"Images (*.bmp *.png)"}));
    EXPECT_TRUE(ParseFilter("").empty());
}

// The dialog keeps the last name and the filter entry chosen between runs.
TEST(OpenDialog, RemembersNameAndFilterEntry) {
    TOpenDialog dialog(nullptr);
    std::vector<std::pair<std::string, int>> seen;
    dialog.RunHook = [&](TOpenDialog& d) -> std::optional<std::string> {
        seen.emplace_back(d.FileName, d.FilterIndex);
        if (seen.size() == 1) {
            d.FilterIndex = 2;
            return "/data/a.v56";
        }
        return std::nullopt;
    };
    dialog.Filter = "Views|*.v56|All Files|*.*";
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/data/a.v56");
    dialog.Filter = "Palettes|*.pal|All Files|*.*";
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/data/a.v56");
    EXPECT_EQ(seen[1], (std::pair<std::string, int>{"/data/a.v56", 2}));
}

namespace {

// A BMP of the given size whose pixel (x, y) has index (x + y) % 4, colours from a small table.
res::TMemoryStream Bitmap(int width, int height) {
    res::TResourceState state;
    state.Palette[0] = {0, 255, 0, 0};
    state.Palette[1] = {0, 0, 255, 0};
    state.Palette[2] = {0, 0, 0, 255};
    state.Palette[3] = {0, 255, 255, 0};
    res::TCellImage cell(width, height, res::kDefaultMaxCellPixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cell.Row(y)[x] = static_cast<std::uint8_t>((x + y) % 4);
    state.AssembleBitmap(cell, state.BuildColourTable());
    return state.BitmapStream;
}

QRgb Colour(int index) {
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    return colours[index];
}

} // namespace

TEST_F(TFormsTest, ImageShowsBitmapsAtTheTopLeftUnscaledAndCut) {
    auto& image = Form.Add<TImage>("image");
    image.SetBounds(0, 0, 64, 48);
    Form.Show();
    image.LoadBitmapFromStream(Bitmap(5, 3));
    QImage screen = image.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), QSize(64, 48));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(screen.pixel(x, y), Colour((x + y) % 4)) << x << "," << y;
    const QRgb background = image.Widget()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(screen.pixel(5, 0), background);
    EXPECT_EQ(screen.pixel(0, 3), background);
    EXPECT_EQ(screen.pixel(63, 47), background);

    image.LoadBitmapFromStream(Bitmap(100, 70)); // larger than the control: cut, not scaled
    screen = image.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.size(), QSize(64, 48));
    EXPECT_EQ(screen.pixel(63, 47), Colour((63 + 47) % 4));
    EXPECT_EQ(screen.pixel(1, 0), Colour(1));

    image.Clear();
    screen = image.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.pixel(0, 0), background);
}

// A small bitmap after a large one: the stream still holds the old rows, the image shows only
// the new one.
TEST_F(TFormsTest, ImageIgnoresWhatFollowsTheRows) {
    auto& image = Form.Add<TImage>("image");
    res::TResourceState state;
    res::TCellImage large(8, 8, res::kDefaultMaxCellPixels),
        small(2, 1, res::kDefaultMaxCellPixels);
    std::fill_n(large.Pixels.get(), 64, std::uint8_t{1});
    std::fill_n(small.Pixels.get(), 2, std::uint8_t{2});
    state.Palette[2] = {0, 9, 9, 9};
    state.ShowCellBitmap(image, &large, state.BuildColourTable());
    state.ShowCellBitmap(image, &small, state.BuildColourTable());
    EXPECT_EQ(image.ShownImage().size(), QSize(2, 1));
    EXPECT_EQ(image.ShownImage().pixel(1, 0), qRgb(9, 9, 9));
}

TEST_F(TFormsTest, CanvasRectanglesHaveExclusiveRightAndBottomEdges) {
    auto& box = Form.Add<TPaintBox>("box");
    box.SetBounds(0, 0, 20, 20);
    TCanvas& canvas = box.Canvas();
    canvas.Brush.Color = RGB(0, 200, 0);
    canvas.Rectangle(2, 3, 7, 6); // covers x 2..6, y 3..5
    const QImage& d = box.Drawing();
    EXPECT_EQ(d.pixel(2, 3), qRgb(0, 0, 0));   // outline
    EXPECT_EQ(d.pixel(6, 5), qRgb(0, 0, 0));   // outline at the last covered pixel
    EXPECT_EQ(d.pixel(3, 4), qRgb(0, 200, 0)); // inside
    EXPECT_EQ(d.pixel(5, 4), qRgb(0, 200, 0));
    EXPECT_EQ(qAlpha(d.pixel(7, 4)), 0); // right edge exclusive: untouched
    EXPECT_EQ(qAlpha(d.pixel(4, 6)), 0); // bottom edge exclusive
}

// The loader takes what the headers say: rows the bytes do not hold stay colour 0, a negative
// height means top-down rows, and BMPs of other kinds are read by Qt.
TEST_F(TFormsTest, ImageLoaderReadsWhatTheHeadersSay) {
    auto& image = Form.Add<TImage>("image");
    res::TMemoryStream stream = Bitmap(4, 3); // row r holds (x + r) % 4, stored bottom-up
    struct Case {
        const char* rule;
        std::function<void(std::vector<std::uint8_t>&)> edit;
        std::vector<QRgb> column0; // pixel (0, y) for y = 0, 1, 2
    };
    const auto bytes = stream.Bytes();
    const Case cases[] = {
        {"as written", [](auto&) {}, {Colour(0), Colour(1), Colour(2)}},
        {"last stored row missing",
         [](auto& b) { b.resize(b.size() - 4); },
         {Colour(0), Colour(1), Colour(2)}},
        {"first stored row only",
         [](auto& b) { b.resize(1078 + 4); },
         {Colour(0), Colour(0), Colour(2)}},
        {"top-down",
         [](auto& b) { b[22] = 0xFD, b[23] = b[24] = b[25] = 0xFF; },
         {Colour(2), Colour(1), Colour(0)}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
        c.edit(b);
        res::TMemoryStream edited;
        std::copy(b.begin(), b.end(), edited.WriteSpace(b.size()));
        image.LoadBitmapFromStream(edited);
        ASSERT_EQ(image.ShownImage().size(), QSize(4, 3)) << c.rule;
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(image.ShownImage().pixel(0, y), c.column0[static_cast<std::size_t>(y)])
                << c.rule << " row " << y;
    }

    QImage truecolour(2, 1, QImage::Format_RGB888);
    truecolour.setPixel(1, 0, qRgb(1, 2, 3));
    QByteArray saved;
    QBuffer buffer(&saved);
    truecolour.save(&buffer, "BMP");
    res::TMemoryStream other;
    std::copy(saved.begin(), saved.end(), other.WriteSpace(static_cast<std::size_t>(saved.size())));
    image.LoadBitmapFromStream(other);
    EXPECT_EQ(image.ShownImage().pixel(1, 0), qRgb(1, 2, 3));
}

// Background work: the window's events go on while it runs (here a timer that the work waits
// for), its error reaches the caller, and a cancel returns at once while the work runs to its end
// unseen.
TEST(BackgroundTasks, WindowRunsOnWhileWorkRuns) {
    QWidget window;
    TBackgroundTasks tasks(&window);
    std::promise<void> ticked;
    QTimer::singleShot(50, [&] { ticked.set_value(); });
    EXPECT_TRUE(tasks.Run("Working...", [future = ticked.get_future().share()](const auto&) {
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            throw std::runtime_error("the window's timer did not fire within 10 s of work");
    }));

    EXPECT_EQ(testing_support::ErrorOf([&] {
                  tasks.Run("Failing...",
                            [](const auto&) { throw std::runtime_error("Disk full"); });
              }),
              "Disk full");

    std::promise<void> release;
    std::atomic<bool> ended = false;
    tasks.StartedHook = [](const std::function<void()>& cancel) { cancel(); };
    EXPECT_FALSE(
        tasks.Run("Cancelled...", [&ended, future = release.get_future().share()](const auto&) {
            if (future.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
                ended = true;
        }));
    EXPECT_FALSE(ended) << "a cancel waited for the work";
    release.set_value();
    tasks.WaitForAll();
    EXPECT_TRUE(ended);
}

// What the work reports shows in the progress box as done of all, while the work goes on.
TEST(BackgroundTasks, ProgressBoxShowsDoneOfAll) {
    QWidget window;
    TBackgroundTasks tasks(&window);
    std::promise<void> seen;
    std::vector<std::string> texts;
    tasks.ProgressHook = [&](const std::string& text, std::size_t done, std::size_t all) {
        texts.push_back(text);
        if (done == 2 && all == 5) seen.set_value();
    };
    EXPECT_TRUE(
        tasks.Run("Exporting x.gif...", [future = seen.get_future().share()](const auto& report) {
            report(2, 5);
            if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                throw std::runtime_error("the box did not show 2 of 5 within 10 s");
            report(5, 5);
        }));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Exporting x.gif... (2 of 5)");
}

// An armed deadline ends a process whose end hangs, with the status given; destroyed in time,
// it lets the process end as it would. Each case runs in a child process.
TEST(ExitDeadline, EndsAHungEndWithTheStatusGiven) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TExitDeadline deadline;
            deadline.Arm(std::chrono::milliseconds(100), 7);
            std::this_thread::sleep_for(std::chrono::seconds(10)); // a hung end
            std::exit(1); // the deadline did not end the process within 10 seconds
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EXIT(
        {
            {
                TExitDeadline deadline;
                deadline.Arm(std::chrono::seconds(10), 7);
            }
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}
