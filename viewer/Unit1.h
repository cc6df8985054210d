#pragma once

#include "forms/Dialogs.h"
#include "forms/Form.h"
#include "forms/Graphics.h"
#include "resources/CellChoice.h"
#include "resources/ResourceState.h"
#include "rtl/DirSearch.h"
#include "viewer/CommandLine.h"
#include "viewer/Edits.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace exporting {
struct TExportOptions;
struct TWarning;
} // namespace exporting
namespace forms {
class TTimer;
}

namespace viewer {

struct TWindowCommands;
class TCellWindow;
struct TExportDef;

// Where the walk of "Next >>>" stands: no directory search open; a search open but no walk under
// way (finished, or left open by a new load until the next click closes it); a walk under way.
enum class TBrowseState { bsNoSearch, bsSearchOpen, bsWalking };

// The cell just shown, for whatever shows it besides Image1: its pixels, the colours it was shown
// in and its record.
struct TShownCell {
    const res::TCellImage& Image;
    const res::TRgbColours& Colours;
    res::TCellRecord Record;
    int Loop = 0;
    int Cell = 0;
};
using TCellShownListener = std::function<void(const TShownCell&)>;

// The window has come to show no cell. Loop is the loop its bars stand on, whose cells can be
// chosen, shown in Colours; -1 where it holds no file's records, or where a failed load left
// the cell of the file before on screen.
struct TNoCellShown {
    int Loop = -1;
    const res::TRgbColours& Colours;
};
using TNoCellListener = std::function<void(const TNoCellShown&)>;

// The main window: the palette swatches, the shown cell, the load buttons, the loop and cell
// scroll bars with their labels, and "Next >>>" for walking through a folder.
class TForm1 : public forms::TForm {
  public:
    TForm1(forms::TApplication& app, res::TResourceState& state);
    ~TForm1() override;

    // A control of the window by its name, e.g. Control<forms::TScrollBar>("sbrCells").
    template <typename T> T& Control(const char* name) const {
        auto* control = dynamic_cast<T*>(FindControl(name));
        if (!control) throw std::logic_error(std::string("the form has no control ") + name);
        return *control;
    }
    forms::TOpenDialog& OpenDialog() { return OpenDialog1; }
    TBrowseState BrowseState() const { return Browse; }
    const std::string& BrowseMaskText() const { return BrowseMask; }

    // Listeners run, in the order added, each time a cell has been shown in Image1.
    void AddCellShownListener(TCellShownListener listener);
    // Listeners run, in the order added, each time Image1 has been made to show nothing, and
    // when a failed load leaves it showing a cell of the file held before, before the error is
    // shown. They must raise no error.
    void AddNoCellListener(TNoCellListener listener);
    // The bars that choose the loop and the cell; whatever acts on them acts as a user's click.
    forms::TScrollBar& LoopBar() const { return sbrLoops; }
    forms::TScrollBar& CellBar() const { return sbrCells; }

    // Event handlers.
    void PaintBox1Paint(forms::TControl* sender);
    void Button1Click(forms::TControl* sender);
    void Button2Click(forms::TControl* sender);
    void Button3Click(forms::TControl* sender);
    void Button4Click(forms::TControl* sender);
    void sbrLoopsChange(forms::TControl* sender);
    void sbrCellsChange(forms::TControl* sender);

    // Loading and showing.
    void OpenPicture(const std::string& name, bool standalone);
    void OpenView(const std::string& name, bool standalone);
    void ShowPictureInfo();
    void ShowViewInfo();

    // Opening by name (command line, drag and drop): each file as its load button would open
    // it, chosen by its extension, in the order given.
    void OpenFiles(const std::vector<std::string>& names);
    // "As Standalone File" checked first if the command line asks for it, then its files.
    void OpenCommandLine(const TCommandLine& line);

    // The keys and context menu beyond the controls; the animation.
    TWindowCommands& Commands();
    // Puts timer (e.g. a test's hand-driven one) in place of the animation's clock.
    void ReplaceAnimationTimer(std::unique_ptr<forms::TTimer> timer);
    bool Animating() const;
    void StartAnimation();
    void StopAnimation();
    void SetAnimationSpeed(int framesPerSecond);

    // The cell window, made when first opened: shown with the cell shown here, or raised.
    TCellWindow& OpenCellWindow();
    // Null until first opened.
    TCellWindow* CellWindow() const { return FCellWindow.get(); }
    // The name, without its folder, of the view or picture file whose data the window holds.
    std::string FileName() const;
    // Counts the data the window has held: it changes each time a file's data, or an edit of
    // it, replaces the data held before.
    unsigned HeldCount() const { return FHeldCount; }
    // Whether Image1 shows a cell of the file held, not one left from a file before a load that
    // failed.
    bool ShowsHeldCell() const;
    // Whether a view or picture is held whose records can be read.
    bool HoldsResource() const { return State.HasView() || State.HasPicture(); }

    // --- edits of the held resource ---
    const TResourceEdits& Edits() const { return FEdits; }
    // Whether the held resource has changes that are not saved.
    bool HasUnsavedChanges() const { return HoldsResource() && FEdits.Changed(); }
    // The held file's bare name as the titles show it, printable, with "*" before it while it
    // has unsaved changes.
    std::string TitleName() const;
    // Replaces cell (loop, cell) with the cell PNG png under the importer's rules, against the
    // colours in force and the cell's pixels as they are; shows the result at once. Returns the
    // warnings of matching its colours and of writing it. An error names png and changes nothing.
    std::vector<std::string> ReplaceCellFromPng(const std::string& png, int loop, int cell);
    // Puts back the data the last replacement replaced.
    void UndoReplacement();
    // Asks for a name and writes the whole held file there, atomically, asking first before
    // replacing a file that exists; false when the user gave no name.
    bool SaveAs();
    forms::TSaveDialog& SaveAsDialog() { return SaveAsDialog1; }
    // The name the exporter gives a cell of the held file, without folder and extension:
    // "walker-loop1-cell2", a picture's "walker-cell2".
    std::string CellStem(int loop, int cell) const;
    // Before an action that would drop unsaved changes: asks Save, Discard or Cancel. True when
    // the action may go on (nothing to lose, saved, or discarded).
    bool ConfirmLosingChanges();

    // Next-file browsing. kind: what the file was opened as, which the walk keeps for every file
    // it loads.
    void StartBrowsing(const std::string& name, res::LoadedKind kind);
    // Back one file in the walk's order.
    void PreviousFile(forms::TControl* sender);

  private:
    void StartWalk();
    // Creates every control of the layout; runs before the references below are bound.
    bool CreateControls();
    bool ControlsCreated;

    forms::TPaintBox& PaintBox1;
    forms::TImage& Image1;
    forms::TButton& Button1;
    forms::TButton& Button2;
    forms::TButton& Button3;
    forms::TButton& Button4;
    forms::TCheckBox& chk_AsStandalone;
    forms::TLabel& lbl_cl_Width;
    forms::TLabel& lbl_cl_Height;
    forms::TLabel& lbl_cl_Compress;
    forms::TLabel& lbl_cl_Transp;
    forms::TLabel& lbl_cl_XShift;
    forms::TLabel& lbl_cl_YShift;
    forms::TLabel& lbl_pi_Loops;
    forms::TLabel& lbl_pi_MaxWidth;
    forms::TLabel& lbl_pi_MaxHeight;
    forms::TLabel& lbl_pi_curloop;
    forms::TLabel& lbl_li_Cells;
    forms::TLabel& lbl_li_base;
    forms::TLabel& lbl_li_mirror;
    forms::TLabel& lbl_li_curcell;
    forms::TScrollBar& sbrLoops;
    forms::TScrollBar& sbrCells;
    forms::TOpenDialog OpenDialog1;

    std::string BrowseMask;
    res::LoadedKind BrowseKind = res::lkNone;
    TBrowseState Browse = TBrowseState::bsNoSearch;
    // The bare name of the file the walk starts from: the one opened last by a button or by name.
    std::string WalkStart;
    // The walk's files, bare names in natural order, the index of the one shown last and that of
    // the file the walk started from.
    std::vector<std::string> WalkNames;
    std::size_t WalkIndex = 0;
    std::size_t WalkStartIndex = 0;
    void ShowWalkFile(std::size_t index, forms::TControl* sender);
    std::optional<std::size_t> NextRegularFile(std::size_t from, int step) const;
    std::size_t WalkOffset(std::size_t index) const;

    // What the enabled states follow; UpdateControls is the one place that applies them.
    bool CellBarEnabled = false;
    bool NextEnabled = false;
    void UpdateControls();

    void SizeLabels();
    void ConnectEvents();
    void NamingHeldFile(const std::function<void()>& step);
    void ApplyTabOrder();
    // Runs the dialog with filter; the chosen name, or "" when the user cancelled.
    std::string ChooseFile(const char* filter);
    void LoadResource(const char* filter, void (TForm1::*open)(const std::string&, bool),
                      forms::TControl* sender);
    // Opens a view or picture with the check box as it stands and starts the walk from it.
    void OpenAndBrowse(const std::string& name, void (TForm1::*open)(const std::string&, bool));
    void OpenFile(const std::string& name);

    // The cell on display is shown once per action, however many change events the action
    // raises: each asks for it, and the outermost of the nested steps shows it as it ends.
    class TShowOnce;
    int ShowDepth = 0;
    bool ShowPending = false;
    void RequestCellShow();
    // Fills the cell labels and shows the cell the scroll bars stand on.
    void ShowChosenCell(int loop, int cell);
    void ShowCellLabels(const res::TCellRecord& cell);
    // Labels at 0 and an empty image: there is no cell to show.
    void ShowNoCell();
    // Image1 shows nothing; the listeners hear of it.
    void ClearImage();
    void TellNoCell(int loop);
    void ShowNoLoop();
    void ShowCellInNewColours();
    // The labels of the fields a cell record cut short by the end of the data still holds.
    void ShowCutCellLabels(const res::TCellFields& fields);
    // Loads and shows a resource of kind, naming the file in the caption or in the error.
    void OpenResource(const std::string& name, bool standalone, res::LoadedKind kind);
    std::string LoadErrorHint(std::exception_ptr error, const std::string& name, bool standalone,
                              res::LoadedKind kind) const;
    // Puts the name of the file whose data the window now holds into the caption; prefix: the
    // bytes the file has before the data part.
    void NameHeldFile(const std::string& name, std::vector<std::uint8_t> prefix);
    // The titles of both windows, with the held file's name as TitleName gives it.
    void UpdateCaption();
    // The held data has been edited: the header's sizes and the chosen cell shown anew.
    void ShowEditedData();
    // Loads name as a resource of kind, keeping the bytes before its data part for Save As, and
    // names it as the file held.
    void LoadResourceFile(res::LoadedKind kind, const std::string& name, bool standalone);
    void ShowPictureFile(const std::string& name, bool standalone);
    void ShowViewFile(const std::string& name, bool standalone);

    std::vector<TCellShownListener> CellShownListeners;
    std::vector<TNoCellListener> NoCellListeners;

    std::unique_ptr<TWindowCommands> FCommands;
    void CreateCommands();
    void AnimationStep();
    void CopyCell();
    void ExportWith(const TExportDef& def);
    exporting::TExportOptions ShownExportOptions() const;
    void RequireExportFits(const TExportDef& def, exporting::TExportOptions options);
    void ExportTo(const exporting::TExportOptions& options, bool replace);
    std::optional<std::vector<exporting::TWarning>>
    RunExport(const exporting::TExportOptions& options, bool replace);
    std::string SuggestedExportName(const TExportDef& def) const;
    // The folder of the last export; empty before the first.
    std::string LastExportFolder;
    // The full name of the file whose data the window holds; empty before the first load.
    std::string HeldFileName;
    unsigned FHeldCount = 0;
    // FHeldCount when Image1 was last given a cell.
    unsigned ImageHeldCount = 0;
    // The palette files loaded that ended early, in order, and what the held resource's own
    // palette block lacked: the export notice warns of them as the exporter does.
    std::vector<std::pair<std::string, res::TPaletteShortfall>> CutPalettes;
    res::TPaletteShortfall OwnPaletteShortfall;
    void LoadPaletteFile(const std::string& name);
    res::TResourceState& State;
    TResourceEdits FEdits;
    forms::TSaveDialog SaveAsDialog1;
    std::unique_ptr<TCellWindow> FCellWindow;
};

} // namespace viewer
