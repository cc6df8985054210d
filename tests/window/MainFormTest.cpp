#include "ViewerFixture.h"
#include "viewer/FormLayout.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <string_view>

using viewer::MainFormLayout;
using viewer::TControlDef;

namespace {

QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
    return {};
}

} // namespace

// Every control of the layout exists under its name, on its parent, where and as the layout says.
TEST_F(TViewerTest, ControlsAsTheFormDescribes) {
    for (const TControlDef& def : MainFormLayout()) {
        forms::TControl* control = Form->FindControl(def.Name);
        ASSERT_NE(control, nullptr) << def.Name;
        QWidget* w = control->Widget();
        EXPECT_EQ(w->objectName().toStdString(), def.Name);
        const QRect designed(def.Left, def.Top, def.Width, def.Height);
        if (def.Kind != viewer::TControlKind::Label) {
            EXPECT_EQ(w->geometry(), designed) << def.Name;
        } else if (def.Alignment == forms::TAlignment::taRightJustify) {
            EXPECT_EQ(w->geometry().topRight(), designed.topRight())
                << def.Name; // sized: see TextFits
        } else {
            EXPECT_EQ(w->geometry().topLeft(), designed.topLeft()) << def.Name;
        }
        QWidget* parent = *def.Parent ? Form->FindControl(def.Parent)->Widget() : Form->Window();
        EXPECT_EQ(w->parentWidget(), parent) << def.Name;
        EXPECT_EQ(TextOf(w).toStdString(), def.Caption) << def.Name;
        EXPECT_EQ(w->isEnabled(), def.Enabled) << def.Name;
        if (auto* label = qobject_cast<QLabel*>(w); label && *def.Caption == '0') {
            const bool right = def.Alignment == forms::TAlignment::taRightJustify;
            EXPECT_EQ(bool(label->alignment() & Qt::AlignRight), right) << def.Name;
        }
    }
    // A few rows as the window must have them, whatever the table says.
    EXPECT_EQ(Image1().Widget()->geometry(), QRect(248, 48, 641, 481));
    EXPECT_EQ(Button("Button4").Caption(), "Next >>>");
    EXPECT_FALSE(Button("Button4").Enabled());
    EXPECT_EQ(Form->Caption(), "Pixmoor");
    EXPECT_EQ(sbrLoops().Max(), 100);
    EXPECT_EQ(sbrCells().Max(), 0);
    EXPECT_EQ(Label("lbl_li_mirror"), "0");
    EXPECT_EQ(Form->Window()->pos(), QPoint(196, 142));
}

// Every caption takes the size of its text, those with automatic sizing off keep theirs and show
// their text whole all the same, and every value field holds the longest value its format can
// give, also once the extreme values are shown. No two labels of a group overlap.
TEST_F(TViewerTest, TextFits) {
    auto labelOf = [&](const char* name) {
        return static_cast<QLabel*>(Form->FindControl(name)->Widget());
    };
    auto advance = [](QLabel* label, const QString& text) {
        return QFontMetrics(label->font()).horizontalAdvance(text);
    };
    for (const TControlDef& def : MainFormLayout()) {
        if (def.Kind != viewer::TControlKind::Label) continue;
        QLabel* label = labelOf(def.Name);
        const QFontMetrics metrics(label->font());
        EXPECT_GE(label->width(), advance(label, label->text())) << def.Name;
        EXPECT_GE(label->height(), metrics.height()) << def.Name;
        if (viewer::LabelAutoSizes(def)) {
            EXPECT_EQ(label->size(), QSize(advance(label, label->text()), metrics.height()))
                << def.Name;
        }
    }
    // Proportions: the text is at most a tenth wider than the form laid it out.
    for (const TControlDef& def : MainFormLayout()) {
        if (!viewer::LabelAutoSizes(def)) continue;
        EXPECT_LE(labelOf(def.Name)->width() * 10, def.Width * 11) << def.Name;
    }
    for (const viewer::TValueField& field : viewer::MainFormValueFields()) {
        QLabel* label = labelOf(field.Name);
        EXPECT_GE(label->width(), advance(label, field.Longest)) << field.Name;
    }
    for (const char* name : {"lbl_cl_XShift", "lbl_cl_YShift"})
        EXPECT_GE(labelOf(name)->width(), advance(labelOf(name), "-32768")) << name;

    // The longest values a cell can show, in the real labels.
    enc::TViewSpec view;
    enc::TCellSpec cell;
    cell.Width = 65535;
    cell.Height = 1;
    cell.XShift = 0x8000; // -32768
    cell.YShift = 0x8001;
    cell.Transparent = 255;
    cell.Compression = 0x8A;
    cell.Streams = enc::TRunLengthStreams{};
    view.Loops.assign(255, enc::TLoopSpec{255, 255, {cell}});
    view.MaxWidth = view.MaxHeight = 65535;
    LoadView(Dir.Write("widest.v56", enc::EncodeView(view)));
    TakeErrors(); // the cell is too large to show; its labels are filled first
    EXPECT_EQ(CellLabels(),
              (std::vector<std::string>{"65535", "1", "138", "255", "-32768", "-32767"}));
    for (const char* name : {"lbl_cl_Width", "lbl_cl_XShift", "lbl_cl_YShift", "lbl_pi_Loops",
                             "lbl_pi_MaxWidth", "lbl_li_base", "lbl_li_mirror"}) {
        QLabel* label = labelOf(name);
        EXPECT_GE(label->width(), advance(label, label->text())) << name;
    }

    // No two labels of one group overlap, and none reaches under a scroll bar.
    for (const char* group : {"GroupBox1", "GroupBox2", "GroupBox3"}) {
        std::vector<QWidget*> children;
        for (const TControlDef& def : MainFormLayout())
            if (std::string_view(def.Parent) == group)
                children.push_back(Form->FindControl(def.Name)->Widget());
        for (std::size_t i = 0; i < children.size(); ++i)
            for (std::size_t j = i + 1; j < children.size(); ++j)
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << children[i]->objectName().toStdString() << " and "
                    << children[j]->objectName().toStdString();
    }
}

TEST_F(TViewerTest, TabOrder) {
    std::vector<std::string> order;
    QWidget* w = Button("Button1").Widget();
    for (int i = 0; i < 7; ++i) {
        order.push_back(w->objectName().toStdString());
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Button1", "sbrLoops", "Button3", "sbrCells",
                                               "chk_AsStandalone", "Button2", "Button4"}));
    EXPECT_EQ(w, Button("Button1").Widget()); // and round again
}

// Swatch i covers (10c, 10r) to (10c + 11, 10r + 11) exclusive; neighbours share the black
// outline, so the grid is 161 x 161.
TEST_F(TViewerTest, SwatchGrid) {
    auto grab = [&] {
        return Form->Control<forms::TPaintBox>("PaintBox1")
            .Widget()
            ->grab()
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    QImage grid = grab();
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < 161; y += 7)
        for (int x = 0; x < 161; x += 3)
            ASSERT_EQ(grid.pixel(x, y), black) << x << "," << y; // 256 black squares
    const QRgb background = Form->Window()->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(grid.pixel(161, 5), background);
    EXPECT_EQ(grid.pixel(5, 161), background);
    EXPECT_EQ(grid.pixel(240, 240), background);

    const auto colours = DistinctColours();
    for (std::size_t i = 0; i < 256; ++i)
        State.Palette[i] = {0, colours[i].Red, colours[i].Green, colours[i].Blue};
    Form->PaintBox1Paint(nullptr);
    grid = grab();
    auto colourOf = [&](int i) {
        const enc::TColour& c = colours[static_cast<std::size_t>(i)];
        return qRgb(c.Red, c.Green, c.Blue);
    };
    struct Case {
        int x, y;
        QRgb expected;
    };
    const Case cases[] = {
        {10, 10, black},     {11, 11, colourOf(17)},    {19, 19, colourOf(17)},
        {20, 15, black},     {15, 20, black},           {21, 21, colourOf(34)},
        {150, 150, black},   {151, 151, colourOf(255)}, {159, 159, colourOf(255)},
        {160, 160, black},   {161, 161, background},    {0, 0, black},
        {1, 1, colourOf(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.pixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Before anything is loaded the cell bar cannot move and the loop bar moves without effect.
TEST_F(TViewerTest, BarsAtStartUp) {
    StepRight(sbrCells());
    EXPECT_EQ(sbrCells().Position(), 0);
    StepRight(sbrLoops());
    StepRight(sbrLoops());
    EXPECT_EQ(sbrLoops().Position(), 2);
    EXPECT_EQ(Label("lbl_pi_curloop"), "0");
    EXPECT_EQ(Label("lbl_li_curcell"), "0");
    EXPECT_TRUE(Image1().ShownImage().isNull());
    EXPECT_TRUE(TakeErrors().empty());
}
