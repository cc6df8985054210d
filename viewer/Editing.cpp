// Edits of the held resource: replacing a cell from a PNG under the importer's rules, undoing
// it, saving the result, and the question before unsaved changes would be lost.

#include "exporting/OutputFile.h"
#include "importing/CellPng.h"
#include "importing/Images.h"
#include "importing/Texts.h"
#include "rtl/FileError.h"
#include "rtl/Path.h"
#include "rtl/Printable.h"
#include "viewer/CellWindow.h"
#include "viewer/Commands.h"
#include "viewer/Unit1.h"

namespace viewer {

namespace {

const char* const kViewSaveFilter = "Views|*.v56|All Files|*.*";
const char* const kPictureSaveFilter = "Pictures|*.p56|All Files|*.*";

std::string UnsavedQuestion(const std::string& name) {
    return "The changes to " + name + " are not saved.\nSave them first?";
}

} // namespace

std::string TForm1::TitleName() const {
    return (HasUnsavedChanges() ? "*" : "") + rtl::Printable(FileName());
}

void TForm1::UpdateCaption() {
    SetCaption("Pixmoor: " + TitleName());
    if (FCellWindow) FCellWindow->UpdateTitle();
}

std::vector<std::string> TForm1::ReplaceCellFromPng(const std::string& png, int loop, int cell,
                                                    bool nearest) {
    if (!HoldsResource()) return {};
    imp::TCellFromPng made;
    TResourceEdits::TReplaced replaced;
    rtl::ForFile(png, [&] {
        const res::TDecodedCell original = res::DecodeChosenCell(State, loop, cell);
        imp::TCellPngTarget target;
        target.Palette = &State.Palette;
        target.Record = &original.Record;
        target.Original = original.Image.Empty() ? nullptr : &original.Image;
        target.Cell = imp::CellName(State.Kind == res::lkView, loop, cell);
        target.MaxPixels = State.MaxCellPixels;
        target.Nearest = nearest;
        // An editor's save of another size is taken for a bad save, not a new size: a cell's
        // size changes through pixmoor-import or Python, which name the new size on purpose.
        target.KeepSize = true;
        target.NearestOption = "\"Nearest Colours\" (N)";
        made = imp::CellFromPng(imp::ReadInputFile(png, State.MaxFileBytes), target);
        replaced = FEdits.Replace(loop, cell, made.Content);
    });
    if (replaced.Changed) ShowEditedData();
    made.Warnings.insert(made.Warnings.end(), replaced.Warnings.begin(), replaced.Warnings.end());
    return made.Warnings;
}

void TForm1::UndoReplacement() {
    if (!HoldsResource() || !FEdits.CanUndo()) return;
    FEdits.Undo();
    ShowEditedData();
}

// The labels of the header (the largest width and height grow with a larger cell) and the cell
// the bars stand on, from the new data; the bars stay where they are.
void TForm1::ShowEditedData() {
    ++FHeldCount;
    NamingHeldFile([&] {
        const bool view = State.Kind == res::lkView;
        const unsigned width =
            view ? State.ReadViewHeader().MaxWidth : State.ReadPicHeader().MaxWidth;
        const unsigned height =
            view ? State.ReadViewHeader().MaxHeight : State.ReadPicHeader().MaxHeight;
        lbl_pi_MaxWidth.SetCaption(std::to_string(width));
        lbl_pi_MaxHeight.SetCaption(std::to_string(height));
        UpdateCaption();
        UpdateControls();
        ShowChosenCell(sbrLoops.Position(), sbrCells.Position());
    });
}

bool TForm1::SaveAs() {
    if (!HoldsResource()) return false;
    const bool view = State.Kind == res::lkView;
    SaveAsDialog1.Title = "Save As";
    SaveAsDialog1.Filter = view ? kViewSaveFilter : kPictureSaveFilter;
    SaveAsDialog1.FileName = FEdits.Name();
    while (SaveAsDialog1.Execute()) {
        std::string name = SaveAsDialog1.FileName;
        if (rtl::ExtractFileExt(name).empty()) name += view ? ".v56" : ".p56";
        if (Exists(name) && !Application().Ask(ReplaceQuestion({name}))) continue;
        rtl::ForFile(name, [&] { exporting::WriteFileAtomically(name, FEdits.WholeFile(), true); });
        FEdits.Saved(name);
        HeldFileName = name;
        UpdateCaption();
        UpdateControls();
        return true;
    }
    return false;
}

bool TForm1::ConfirmLosingChanges() {
    if (!HasUnsavedChanges()) return true;
    switch (Application().AskSave(UnsavedQuestion(rtl::Printable(FileName())))) {
    case forms::TSaveChoice::scSave:
        return SaveAs();
    case forms::TSaveChoice::scDiscard:
        return true;
    case forms::TSaveChoice::scCancel:
        break;
    }
    return false;
}

} // namespace viewer
