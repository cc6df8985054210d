// What the load buttons and the loop and cell scroll bars do.

#include "resources/Standalone.h"
#include "rtl/FileError.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"
#include "viewer/Unit1.h"

#include <string>

namespace viewer {

namespace {

const char* const kPaletteFilter = "Palettes|*.pal|All Files|*.*";
const char* const kPictureFilter = "Pictures|*.p56|All Files|*.*";
const char* const kViewFilter = "Views|*.v56|All Files|*.*";

std::string Number(unsigned value) {
    return std::to_string(value);
}

// What a resource that reads as empty tells the user: with the check box the other way round,
// the file would be read from another first byte.
std::string EmptyResourceHint(const char* what, bool standalone) {
    if (standalone)
        return std::string("Read with the standalone prefix, ") + what +
               " The file may not have that prefix: \"As Standalone File\" is checked; uncheck "
               "it and load the file again.";
    return std::string("Read without a standalone prefix, ") + what +
           " The file may have that prefix: \"As Standalone File\" is unchecked; check it and "
           "load the file again.";
}

const char* const kPrefixHint =
    "This file seems to carry the standalone prefix: check As Standalone File.";

} // namespace

std::string TForm1::ChooseFile(const char* filter) {
    OpenDialog1.Filter = filter;
    if (!OpenDialog1.Execute()) return "";
    return OpenDialog1.FileName;
}

// "Load Palette": the new colours show at once, in the grid and in the cell on display.
void TForm1::Button1Click(forms::TControl* sender) {
    StopAnimation();
    const std::string name = ChooseFile(kPaletteFilter);
    if (!name.empty()) {
        rtl::ForFile(name, [&] { LoadPaletteFile(name); });
        ShowCellInNewColours();
    }
    PaintBox1Paint(sender);
}

// Applies a palette file, noting it when it ended early.
void TForm1::LoadPaletteFile(const std::string& name) {
    const res::TPaletteShortfall shortfall = State.LoadPalFile(name);
    if (shortfall.Any()) CutPalettes.emplace_back(name, shortfall);
}

// The cell on display shown again through the palette now in force; nothing when none is shown.
void TForm1::ShowCellInNewColours() {
    if (State.Kind == res::lkNone || Image1.ShownImage().isNull()) return;
    ShowChosenCell(sbrLoops.Position(), sbrCells.Position());
}

// "Load Picture" and "Load View": the chosen file opens with the check box as it is now, and the
// walk of "Next >>>" starts from its folder; the swatches are repainted even when nothing was
// chosen.
void TForm1::LoadResource(const char* filter, void (TForm1::*open)(const std::string&, bool),
                          forms::TControl* sender) {
    if (!ConfirmLosingChanges()) return;
    const std::string name = ChooseFile(filter);
    if (!name.empty()) OpenAndBrowse(name, open);
    PaintBox1Paint(sender);
}

void TForm1::OpenAndBrowse(const std::string& name,
                           void (TForm1::*open)(const std::string&, bool)) {
    (this->*open)(name, chk_AsStandalone.Checked());
    StartBrowsing(name, open == &TForm1::OpenView ? res::lkView : res::lkPicture);
}

void TForm1::Button3Click(forms::TControl* sender) {
    LoadResource(kPictureFilter, &TForm1::OpenPicture, sender);
}

void TForm1::Button2Click(forms::TControl* sender) {
    LoadResource(kViewFilter, &TForm1::OpenView, sender);
}

// Counts the nested steps of one action (a load, a bar move, and the change events they raise):
// the step that opened the count shows the cell once if any step asked for it, when it ends
// without an error. A step that fails leaves the cell unshown, as the error ends the action.
class TForm1::TShowOnce {
  public:
    explicit TShowOnce(TForm1& form) : Form(form) { ++Form.ShowDepth; }
    ~TShowOnce() {
        if (--Form.ShowDepth == 0) Form.ShowPending = false;
    }
    TShowOnce(const TShowOnce&) = delete;
    TShowOnce& operator=(const TShowOnce&) = delete;

    // The step's normal end: the outermost one shows the cell the bars now stand on.
    void Done() {
        if (Form.ShowDepth != 1 || !Form.ShowPending) return;
        Form.ShowPending = false;
        Form.ShowChosenCell(Form.sbrLoops.Position(), Form.sbrCells.Position());
    }

  private:
    TForm1& Form;
};

void TForm1::RequestCellShow() {
    ShowPending = true;
}

// The caption names the file as soon as its data has replaced the previous file's, whatever
// fails after that; an error names the file too, with a hint where the check box may stand the
// wrong way.
void TForm1::OpenResource(const std::string& name, bool standalone, res::LoadedKind kind) {
    StopAnimation();
    try {
        if (kind == res::lkView)
            ShowViewFile(name, standalone);
        else
            ShowPictureFile(name, standalone);
        UpdateControls();
    } catch (...) {
        UpdateControls();
        if (!ShowsHeldCell()) TellNoCell(-1);
        const std::exception_ptr error = std::current_exception();
        throw forms::EFileContext(forms::TApplication::ErrorText(error), name,
                                  LoadErrorHint(error, name, standalone, kind));
    }
}

// A file that fails read as it is and is guessed to carry the standalone prefix is told so;
// otherwise a resource that reads as empty may have been read from the wrong first byte.
std::string TForm1::LoadErrorHint(std::exception_ptr error, const std::string& name,
                                  bool standalone, res::LoadedKind kind) const {
    if (!standalone && res::GuessStandalone(name, kind, State.MaxCellPixels, State.MaxFileBytes))
        return kPrefixHint;
    try {
        std::rethrow_exception(error);
    } catch (const forms::EScrollBarError&) {
        if (State.Kind == res::lkView && State.LoopCount() == 0)
            return EmptyResourceHint("this view has no loops.", standalone);
        if (State.Kind == res::lkPicture && State.PictureCellCount() == 0)
            return EmptyResourceHint("this picture has no cells.", standalone);
    } catch (...) {
        // Other errors come with no hint.
    }
    return "";
}

void TForm1::NameHeldFile(const std::string& name, std::vector<std::uint8_t> prefix) {
    HeldFileName = name;
    ++FHeldCount;
    FEdits.Loaded(name, std::move(prefix));
    UpdateCaption();
}

void TForm1::LoadResourceFile(res::LoadedKind kind, const std::string& name, bool standalone) {
    std::vector<std::uint8_t> prefix;
    State.LoadResourceFile(kind, name, standalone, &prefix);
    NameHeldFile(name, std::move(prefix));
}

void TForm1::OpenPicture(const std::string& name, bool standalone) {
    OpenResource(name, standalone, res::lkPicture);
}

void TForm1::OpenView(const std::string& name, bool standalone) {
    OpenResource(name, standalone, res::lkView);
}

void TForm1::ShowPictureFile(const std::string& name, bool standalone) {
    TShowOnce once(*this);
    OwnPaletteShortfall = {};
    LoadResourceFile(res::lkPicture, name, standalone);
    OwnPaletteShortfall = State.ApplyEmbeddedPalette();
    ShowPictureInfo();
    sbrCellsChange(nullptr);
    once.Done();
}

void TForm1::ShowViewFile(const std::string& name, bool standalone) {
    TShowOnce once(*this);
    OwnPaletteShortfall = {};
    LoadResourceFile(res::lkView, name, standalone);
    OwnPaletteShortfall = State.ApplyEmbeddedPalette();
    ShowViewInfo();
    sbrLoopsChange(nullptr);
    once.Done();
}

void TForm1::ShowPictureInfo() {
    const res::TPicHeader header = State.ReadPicHeader();
    lbl_li_Cells.SetCaption(Number(header.Cells));
    lbl_pi_MaxWidth.SetCaption(Number(header.MaxWidth));
    lbl_pi_MaxHeight.SetCaption(Number(header.MaxHeight));
    CellBarEnabled = true;
    UpdateControls();
    sbrCells.SetMax(header.Cells - 1);
    sbrCells.SetPosition(0);
}

void TForm1::ShowViewInfo() {
    const res::TViewHeader header = State.ReadViewHeader();
    lbl_pi_Loops.SetCaption(Number(header.Loops));
    lbl_pi_MaxWidth.SetCaption(Number(header.MaxWidth));
    lbl_pi_MaxHeight.SetCaption(Number(header.MaxHeight));
    sbrLoops.SetMax(header.Loops - 1);
    sbrLoops.SetPosition(0);
}

void TForm1::sbrLoopsChange(forms::TControl* sender) {
    if (State.Kind != res::lkView) return;
    TShowOnce once(*this);
    const int n = sbrLoops.Position();
    lbl_pi_curloop.SetCaption(Number(static_cast<unsigned>(n)));
    // No loop record to read: a view without loops, or none held after a failed load.
    if (n >= State.LoopCount()) {
        ShowNoLoop();
    } else {
        const res::TViewLoop loop = State.ReadViewLoop(n);
        lbl_li_Cells.SetCaption(Number(loop.Cells));
        lbl_li_base.SetCaption(Number(loop.BaseLoop));
        lbl_li_mirror.SetCaption(Number(loop.Mirrored));
        CellBarEnabled = loop.Cells != 0;
        UpdateControls();
        if (loop.Cells != 0) sbrCells.SetMax(loop.Cells - 1);
    }
    sbrCells.SetPosition(0);
    sbrCellsChange(sender);
    once.Done();
}

void TForm1::ShowNoLoop() {
    lbl_li_Cells.SetCaption("0");
    lbl_li_base.SetCaption("0");
    lbl_li_mirror.SetCaption("0");
    CellBarEnabled = false;
    UpdateControls();
}

void TForm1::sbrCellsChange(forms::TControl*) {
    TShowOnce once(*this);
    lbl_li_curcell.SetCaption(Number(static_cast<unsigned>(sbrCells.Position())));
    if (State.Kind == res::lkNone) return;
    RequestCellShow();
    once.Done();
}

void TForm1::ShowCellLabels(const res::TCellRecord& cell) {
    lbl_cl_Width.SetCaption(Number(cell.Width));
    lbl_cl_Height.SetCaption(Number(cell.Height));
    lbl_cl_Compress.SetCaption(Number(cell.Compression));
    lbl_cl_Transp.SetCaption(Number(cell.Transparent));
    lbl_cl_XShift.SetCaption(std::to_string(cell.XShift));
    lbl_cl_YShift.SetCaption(std::to_string(cell.YShift));
}

void TForm1::ShowNoCell() {
    for (forms::TLabel* label : {&lbl_cl_Width, &lbl_cl_Height, &lbl_cl_Compress, &lbl_cl_Transp,
                                 &lbl_cl_XShift, &lbl_cl_YShift})
        label->SetCaption("0");
    ClearImage();
}

// Blank for a field whose bytes are not there; no image. The shifts are signed, as in a whole
// record.
void TForm1::ShowCutCellLabels(const res::TCellFields& fields) {
    auto show = [](forms::TLabel& label, auto field) {
        label.SetCaption(field ? Number(*field) : "");
    };
    auto showShift = [](forms::TLabel& label, std::optional<std::uint16_t> field) {
        label.SetCaption(field ? std::to_string(static_cast<std::int16_t>(*field)) : "");
    };
    show(lbl_cl_Width, fields.Width);
    show(lbl_cl_Height, fields.Height);
    show(lbl_cl_Compress, fields.Compression);
    show(lbl_cl_Transp, fields.Transparent);
    showShift(lbl_cl_XShift, fields.XShift);
    showShift(lbl_cl_YShift, fields.YShift);
    ClearImage();
}

// Shows the chosen cell: its labels, then its pixels decoded into a fresh image, through the
// palette in force, and tells the listeners. No record: labels at 0 and an empty image. A record
// cut short by the end of the data: the labels of the fields it holds, then its error. A cell
// that cannot be shown leaves no stale image under its labels.
void TForm1::ShowChosenCell(int loop, int cell) {
    res::TChosenCell chosen;
    try {
        chosen = res::ChooseCell(State, loop, cell);
    } catch (const res::EResourceError&) {
        if (State.HasView())
            if (const auto fields = State.ViewCellFields(loop, cell)) ShowCutCellLabels(*fields);
        throw;
    }
    if (!chosen.Record) {
        ShowNoCell();
        return;
    }
    ShowCellLabels(*chosen.Record);
    try {
        const res::TCellImage image = res::DecodeCell(State, chosen);
        State.ShowCellBitmap(Image1, &image, State.BuildColourTable());
        ImageHeldCount = FHeldCount;
        const res::TRgbColours colours = res::RgbColours(State.Palette);
        const TShownCell shown{image, colours, *chosen.Record, chosen.Loop, chosen.Cell};
        for (const TCellShownListener& listener : CellShownListeners)
            listener(shown);
    } catch (...) {
        ClearImage();
        throw;
    }
}

} // namespace viewer
