#pragma once

#include "forms/Dialogs.h"
#include "forms/Form.h"
#include "forms/Graphics.h"
#include "resources/ResourceState.h"
#include "rtl/DirSearch.h"

#include <optional>
#include <string>

namespace viewer {

// The main window: the palette swatches, the shown cell, the load buttons, the loop and cell
// scroll bars with their labels, and "Next >>>" for walking through a folder.
class TForm1 : public forms::TForm {
  public:
    TForm1(forms::TApplication& app, res::TResourceState& state);
    ~TForm1() override;

  private:
    // Creates every control of the layout; runs before the references below are bound.
    bool CreateControls();
    bool ControlsCreated;

  public:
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
    void ShowPictureCell(int index);
    void ShowViewCell(int loop, int cell);

    // Next-file browsing.
    void StartBrowsing(const std::string& name);
    std::string BrowseMask;
    bool BrowseActive = false;
    bool SearchClosed = true;
    rtl::TSearchRec BrowseRec;

  private:
    template <typename T> T& Control(const char* name);
    void ConnectEvents();
    void ApplyTabOrder();
    // Runs the dialog with filter; the chosen name, or "" when the user cancelled.
    std::string ChooseFile(const char* filter);
    void LoadResource(const char* filter, void (TForm1::*open)(const std::string&, bool),
                      forms::TControl* sender);
    template <typename TCell> void ShowCellLabels(const TCell& cell);
    template <typename TCell, typename TDecode>
    void ShowCell(const std::optional<TCell>& record, TDecode decode);
    // Labels at 0 and an empty image: there is no cell to show.
    void ShowNoCell();
    void ShowNoLoop();

    res::TResourceState& State;
};

} // namespace viewer
