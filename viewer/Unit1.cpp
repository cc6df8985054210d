// The main window: its controls laid out as the form gives them, the palette's swatches, and the
// notices of the cell it shows.

#include "viewer/Unit1.h"

#include "resources/Errors.h"
#include "rtl/FileError.h"
#include "rtl/Path.h"
#include "viewer/CellWindow.h"
#include "viewer/Commands.h"
#include "viewer/FormLayout.h"

#include <QFontMetrics>
#include <QPalette>
#include <QWidget>
#include <string_view>

namespace viewer {

namespace {

// Whether the window's captions in font stay within a tenth of the widths the form gives them,
// so that text and window keep the proportions they were laid out with.
bool CaptionsKeepProportions(const QFont& font) {
    const QFontMetrics metrics(font);
    for (const TControlDef& def : MainFormLayout()) {
        // A label captioned "0" is a value field, whose width SizeLabels fits separately, so it
        // has no say in the font size.
        if (def.Kind != TControlKind::Label || std::string_view(def.Caption) == "0") continue;
        // Whole-number form of "advance > 1.1 * Width". "Width:" has 31 pixels: an advance of 34
        // passes (340 against 341), one of 35 fails (350).
        if (metrics.horizontalAdvance(QString::fromUtf8(def.Caption)) * 10 > def.Width * 11)
            return false;
    }
    return true;
}

// The nearest to an 8-point "MS Sans Serif" that a Linux desktop has: 11 pixels high, or smaller
// where the font found is wider than the window's captions allow.
QFont FormFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans"});
    // Tries 11, 10, 9 and 8 pixels and stops at the first that fits. If none does, the font keeps
    // the last size set, 8, so the result is usable though captions may be wider than planned.
    for (int pixels = 11; pixels >= 8; --pixels) {
        font.setPixelSize(pixels);
        if (CaptionsKeepProportions(font)) break;
    }
    return font;
}

} // namespace

// Members are initialised in the order the class declares them, so ControlsCreated must stay
// declared before the references: its initialiser creates the controls that they look up. Control
// throws when a name is missing or has another type, so a mismatch with the layout ends
// construction. State and FEdits both work on the caller's state, which must outlive the window.
TForm1::TForm1(forms::TApplication& app, res::TResourceState& state)
    : forms::TForm(app), ControlsCreated(CreateControls()),
      PaintBox1(Control<forms::TPaintBox>("PaintBox1")), Image1(Control<forms::TImage>("Image1")),
      Button1(Control<forms::TButton>("Button1")), Button2(Control<forms::TButton>("Button2")),
      Button3(Control<forms::TButton>("Button3")), Button4(Control<forms::TButton>("Button4")),
      chk_AsStandalone(Control<forms::TCheckBox>("chk_AsStandalone")),
      lbl_cl_Width(Control<forms::TLabel>("lbl_cl_Width")),
      lbl_cl_Height(Control<forms::TLabel>("lbl_cl_Height")),
      lbl_cl_Compress(Control<forms::TLabel>("lbl_cl_Compress")),
      lbl_cl_Transp(Control<forms::TLabel>("lbl_cl_Transp")),
      lbl_cl_XShift(Control<forms::TLabel>("lbl_cl_XShift")),
      lbl_cl_YShift(Control<forms::TLabel>("lbl_cl_YShift")),
      lbl_pi_Loops(Control<forms::TLabel>("lbl_pi_Loops")),
      lbl_pi_MaxWidth(Control<forms::TLabel>("lbl_pi_MaxWidth")),
      lbl_pi_MaxHeight(Control<forms::TLabel>("lbl_pi_MaxHeight")),
      lbl_pi_curloop(Control<forms::TLabel>("lbl_pi_curloop")),
      lbl_li_Cells(Control<forms::TLabel>("lbl_li_Cells")),
      lbl_li_base(Control<forms::TLabel>("lbl_li_base")),
      lbl_li_mirror(Control<forms::TLabel>("lbl_li_mirror")),
      lbl_li_curcell(Control<forms::TLabel>("lbl_li_curcell")),
      sbrLoops(Control<forms::TScrollBar>("sbrLoops")),
      sbrCells(Control<forms::TScrollBar>("sbrCells")), OpenDialog1(Window()), State(state),
      FEdits(state), SaveAsDialog1(Window()) {
    SetCaption("Pixmoor");
    SetOuterBounds(kFormLeft, kFormTop, kFormWidth, kFormHeight);
    QPalette palette = Window()->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    Window()->setPalette(palette);
    // The font is set before SizeLabels, which measures texts; in the other order the labels would
    // be sized for the wrong font.
    Window()->setFont(FormFont());
    SizeLabels();
    sbrLoops.SetMax(100);
    sbrCells.SetMax(0);
    // Both flags start false in the class and are taken here from the controls as laid out.
    // Without this, the first UpdateControls would disable the cell bar, which the layout leaves
    // enabled.
    CellBarEnabled = sbrCells.Enabled();
    NextEnabled = Button4.Enabled();
    // Handlers are connected after the bars' limits are set, so setting those can't run a handler
    // on a half-built window.
    ConnectEvents();
    ApplyTabOrder();
    CreateCommands();
}

// Defined here because the header only declares TWindowCommands and TCellWindow, and destroying
// their unique_ptrs needs the full types.
TForm1::~TForm1() = default;

// Runs while the members are still being initialised, so it may use only the base form and the
// layout, none of the control references. The result just gives ControlsCreated a value.
bool TForm1::CreateControls() {
    for (const TControlDef& def : MainFormLayout()) {
        // An empty parent name leaves null, which stands for the window itself.
        forms::TControl* parent = *def.Parent ? FindControl(def.Parent) : nullptr;
        forms::TControl* control = nullptr;
        // A new kind needs its own case: control would stay null without one, and the lines after
        // the switch use it unchecked.
        switch (def.Kind) {
        case TControlKind::PaintBox:
            control = &Add<forms::TPaintBox>(def.Name, parent);
            break;
        case TControlKind::Image:
            control = &Add<forms::TImage>(def.Name, parent);
            break;
        case TControlKind::Button:
            control = &Add<forms::TButton>(def.Name, parent);
            static_cast<forms::TButton*>(control)->SetCaption(def.Caption);
            break;
        case TControlKind::CheckBox:
            control = &Add<forms::TCheckBox>(def.Name, parent);
            static_cast<forms::TCheckBox*>(control)->SetCaption(def.Caption);
            break;
        case TControlKind::GroupBox:
            control = &Add<forms::TGroupBox>(def.Name, parent);
            static_cast<forms::TGroupBox*>(control)->SetCaption(def.Caption);
            break;
        // The braces keep label's scope inside this case; without them the jump to the ScrollBar
        // case would cross its initialisation, which C++ forbids.
        case TControlKind::Label: {
            auto& label = Add<forms::TLabel>(def.Name, parent);
            label.SetCaption(def.Caption);
            label.SetAlignment(def.Alignment);
            control = &label;
            break;
        }
        case TControlKind::ScrollBar:
            control = &Add<forms::TScrollBar>(def.Name, parent);
            break;
        }
        // Left and Top count from the parent: Label1's 8, 16 is a place inside GroupBox1, which
        // itself stands at 8, 408 in the window.
        control->SetBounds(def.Left, def.Top, def.Width, def.Height);
        control->SetEnabled(def.Enabled);
    }
    return true;
}

// Code that changes CellBarEnabled, NextEnabled or the held resource must call this for the
// controls to follow.
void TForm1::UpdateControls() {
    sbrCells.SetEnabled(CellBarEnabled);
    Button4.SetEnabled(NextEnabled);
    // FCommands is null until the constructor's last step, CreateCommands.
    if (!FCommands) return;
    for (forms::TAction* action : {&FCommands->CopyCell, &FCommands->ExportCell,
                                   &FCommands->ExportLoop, &FCommands->ExportSheet})
        action->SetEnabled(HoldsResource());
}

// The class has no way to remove a listener, so whatever one captures must stay valid as long as
// the window can call it.
void TForm1::AddCellShownListener(TCellShownListener listener) {
    CellShownListeners.push_back(std::move(listener));
}

void TForm1::AddNoCellListener(TNoCellListener listener) {
    NoCellListeners.push_back(std::move(listener));
}

void TForm1::TellNoCell(int loop) {
    // Listeners get a reference to this local, valid only during the call: one that needs the
    // colours later must copy them.
    const res::TRgbColours colours = res::RgbColours(State.Palette);
    for (const TNoCellListener& listener : NoCellListeners)
        listener({loop, colours});
}

void TForm1::ClearImage() {
    Image1.Clear();
    // Image1 is emptied first, so listeners find it already blank. The loop is -1 with no readable
    // resource, the loop bar's position for a view, and 0 for a picture.
    TellNoCell(!HoldsResource() ? -1 : State.Kind == res::lkView ? sbrLoops.Position() : 0);
}

bool TForm1::ShowsHeldCell() const {
    // An image alone is not enough, as a failed load can leave the old one on screen. If it was
    // given at count 3 and the held data has moved on to 4, the answer is false until a cell is
    // shown again.
    return !Image1.ShownImage().isNull() && ImageHeldCount == FHeldCount;
}

std::string TForm1::FileName() const {
    return rtl::ExtractFileName(HeldFileName);
}

// Captions take the size of their text; value fields grow to hold their longest value.
void TForm1::SizeLabels() {
    // The two passes touch different labels, since LabelAutoSizes rejects every value field; none
    // both follows its text and keeps a fitted width.
    for (const TControlDef& def : MainFormLayout())
        if (LabelAutoSizes(def)) Control<forms::TLabel>(def.Name).SetAutoSize(true);
    for (const TValueField& field : MainFormValueFields())
        Control<forms::TLabel>(field.Name).FitWidthTo(field.Longest);
}

// An error in the data that a scroll bar's move meets names the file the data comes from, as
// every error box of a file does.
void TForm1::NamingHeldFile(const std::function<void()>& step) {
    // Only EResourceError is turned into a file error; any other exception passes through
    // unchanged.
    try {
        step();
    } catch (const res::EResourceError& e) {
        throw rtl::EFileError(HeldFileName, e.what());
    }
}

void TForm1::ConnectEvents() {
    PaintBox1.OnPaint = [this](forms::TControl* s) { PaintBox1Paint(s); };
    Button1.OnClick = [this](forms::TControl* s) { Button1Click(s); };
    Button2.OnClick = [this](forms::TControl* s) { Button2Click(s); };
    Button3.OnClick = [this](forms::TControl* s) { Button3Click(s); };
    Button4.OnClick = [this](forms::TControl* s) { Button4Click(s); };
    // The bars' handlers are wrapped because moving a bar reads the held data. The inner lambda
    // can capture by reference, as it runs before this call returns.
    sbrLoops.OnChange = [this](forms::TControl* s) { NamingHeldFile([&] { sbrLoopsChange(s); }); };
    sbrCells.OnChange = [this](forms::TControl* s) { NamingHeldFile([&] { sbrCellsChange(s); }); };
    OnDropFiles = [this](const std::vector<std::string>& names) { OpenFiles(names); };
    // Closing asks the same question as opening files; true lets it go on.
    OnCloseQuery = [this] { return ConfirmLosingChanges(); };
}

void TForm1::ApplyTabOrder() {
    // Every stop is cleared first, so that controls outside the focus list are skipped by the
    // keyboard.
    for (const auto& control : AllControls())
        control->SetTabStop(false);
    QWidget* previous = nullptr;
    for (const char* name : MainFormTabOrder()) {
        forms::TControl* control = FindControl(name);
        control->SetTabStop(true);
        // Qt links focus in pairs, so each widget is chained to the one before it: Button1 to
        // sbrLoops, sbrLoops to Button3, and so on. The first name has nothing to link to.
        if (previous) QWidget::setTabOrder(previous, control->Widget());
        previous = control->Widget();
    }
}

// The 16 x 16 swatch grid: swatch i from (10c, 10r) to (10c + 11, 10r + 11), neighbours sharing
// their black outline.
void TForm1::PaintBox1Paint(forms::TControl*) {
    // OpenFile also calls this directly with a null sender to show new colours, so the sender must
    // stay unused.
    forms::TCanvas& canvas = PaintBox1.Canvas();
    canvas.Brush.Style = forms::TBrushStyle::bsSolid;
    for (int i = 0; i < 256; ++i) {
        // Swatch 37 has c = 5 and r = 2, so its rectangle runs from (50, 20) to (61, 31); swatch
        // 38 starts at 60, one pixel inside it.
        const int c = i % 16, r = i / 16;
        const res::TPalEntry& e = State.Palette[static_cast<std::size_t>(i)];
        // The brush must be set before Rectangle, which fills with the colour in force at the
        // call.
        canvas.Brush.Color = forms::RGB(e.Red, e.Green, e.Blue);
        canvas.Rectangle(10 * c, 10 * r, 10 * c + 11, 10 * r + 11);
    }
    PaintBox1.Invalidate();
}

} // namespace viewer
