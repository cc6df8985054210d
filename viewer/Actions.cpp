// What the load buttons and the loop and cell scroll bars do.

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

} // namespace

std::string TForm1::ChooseFile(const char* filter) {
    OpenDialog1.Filter = filter;
    if (!OpenDialog1.Execute()) return "";
    return OpenDialog1.FileName;
}

// "Load Palette": the new colours show in the grid at once and in the cell from its next display.
void TForm1::Button1Click(forms::TControl* sender) {
    const std::string name = ChooseFile(kPaletteFilter);
    if (!name.empty()) State.LoadPalFile(name);
    PaintBox1Paint(sender);
}

// "Load Picture" and "Load View": the chosen file opens with the check box as it is now, and the
// walk of "Next >>>" starts from its folder; the swatches are repainted even when nothing was
// chosen.
void TForm1::LoadResource(const char* filter, void (TForm1::*open)(const std::string&, bool),
                          forms::TControl* sender) {
    const std::string name = ChooseFile(filter);
    if (!name.empty()) {
        (this->*open)(name, chk_AsStandalone.Checked());
        StartBrowsing(name);
    }
    PaintBox1Paint(sender);
}

void TForm1::Button3Click(forms::TControl* sender) {
    LoadResource(kPictureFilter, &TForm1::OpenPicture, sender);
}

void TForm1::Button2Click(forms::TControl* sender) {
    LoadResource(kViewFilter, &TForm1::OpenView, sender);
}

void TForm1::OpenPicture(const std::string& name, bool standalone) {
    State.LoadPictureFile(name, standalone);
    if (!State.PicHeader) return;
    State.ApplyEmbeddedPalette();
    ShowPictureInfo();
    sbrCellsChange(nullptr);
}

void TForm1::OpenView(const std::string& name, bool standalone) {
    State.LoadViewFile(name, standalone);
    if (!State.ViewHeader) return;
    State.ApplyEmbeddedPalette();
    ShowViewInfo();
    sbrLoopsChange(nullptr);
}

void TForm1::ShowPictureInfo() {
    const res::TPicHeader header = State.ReadPicHeader();
    lbl_li_Cells.SetCaption(Number(header.Cells));
    lbl_pi_MaxWidth.SetCaption(Number(header.MaxWidth));
    lbl_pi_MaxHeight.SetCaption(Number(header.MaxHeight));
    sbrCells.SetEnabled(true);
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
        sbrCells.SetEnabled(loop.Cells != 0);
        if (loop.Cells != 0) sbrCells.SetMax(loop.Cells - 1);
    }
    sbrCells.SetPosition(0);
    sbrCellsChange(sender);
}

void TForm1::ShowNoLoop() {
    lbl_li_Cells.SetCaption("0");
    lbl_li_base.SetCaption("0");
    lbl_li_mirror.SetCaption("0");
    sbrCells.SetEnabled(false);
}

void TForm1::sbrCellsChange(forms::TControl*) {
    const int position = sbrCells.Position();
    lbl_li_curcell.SetCaption(Number(static_cast<unsigned>(position)));
    if (State.Kind == res::lkPicture) ShowPictureCell(position);
    if (State.Kind == res::lkView) ShowViewCell(sbrLoops.Position(), position);
}

template <typename TCell> void TForm1::ShowCellLabels(const TCell& cell) {
    lbl_cl_Width.SetCaption(Number(cell.Width));
    lbl_cl_Height.SetCaption(Number(cell.Height));
    lbl_cl_Compress.SetCaption(Number(cell.Compression));
    lbl_cl_Transp.SetCaption(Number(cell.Transparent));
    lbl_cl_XShift.SetCaption(Number(cell.XShift));
    lbl_cl_YShift.SetCaption(Number(cell.YShift));
}

void TForm1::ShowNoCell() {
    for (forms::TLabel* label : {&lbl_cl_Width, &lbl_cl_Height, &lbl_cl_Compress, &lbl_cl_Transp,
                                 &lbl_cl_XShift, &lbl_cl_YShift})
        label->SetCaption("0");
    Image1.Clear();
}

// Shows a selected cell: its labels, then its pixels decoded into a fresh image, through the
// palette in force. No record: labels at 0 and an empty image. A cell that cannot be shown
// leaves no stale image under its labels.
template <typename TCell, typename TDecode>
void TForm1::ShowCell(const std::optional<TCell>& record, TDecode decode) {
    if (!record) {
        ShowNoCell();
        return;
    }
    ShowCellLabels(*record);
    try {
        res::TCellImage image = State.NewCellImage(record->Width, record->Height);
        const res::TColourTable colours = State.BuildColourTable();
        decode(*record, image);
        State.ShowCellBitmap(Image1, &image, colours);
    } catch (...) {
        Image1.Clear();
        throw;
    }
}

void TForm1::ShowViewCell(int loop, int cell) {
    ShowCell(State.SelectViewCell(loop, cell),
             [this](const res::TViewCell& c, res::TCellImage& image) {
                 State.DecodeViewCell(c, image);
             });
}

void TForm1::ShowPictureCell(int index) {
    ShowCell(State.SelectPictureCell(index),
             [this](const res::TPicCell& c, res::TCellImage& image) {
                 State.CopyPictureCell(c, image);
             });
}

} // namespace viewer
