// "Next >>>": walking through the other files of the last opened file's folder and extension.

#include "rtl/Path.h"
#include "viewer/Unit1.h"

namespace viewer {

void TForm1::StartBrowsing(const std::string& name) {
    BrowseMask = rtl::ExtractFilePath(name) + "*" + rtl::ExtractFileExt(name);
    Button4.SetEnabled(true);
    BrowseActive = false; // an open search stays open until the next click closes it
}

void TForm1::Button4Click(forms::TControl* sender) {
    if (!BrowseActive) {
        if (SearchClosed)
            SearchClosed = false;
        else
            rtl::FindClose(BrowseRec);
        if (rtl::FindFirst(BrowseMask, 0, BrowseRec) == 0) {
            BrowseActive = true; // the first match is the walk's start, not shown
        } else {
            Button4.SetEnabled(false);
            SearchClosed = true;
        }
    }
    if (!BrowseActive) return;
    if (rtl::FindNext(BrowseRec) != 0) {
        BrowseActive = false;
        Button4.SetEnabled(false);
        return;
    }
    const std::string path = rtl::ExtractFilePath(BrowseMask) + BrowseRec.Name;
    const bool standalone = chk_AsStandalone.Checked();
    if (State.Kind == res::lkPicture) OpenPicture(path, standalone);
    if (State.Kind == res::lkView) OpenView(path, standalone);
    PaintBox1Paint(sender);
    SetCaption("Pixmoor: " + BrowseRec.Name);
}

} // namespace viewer
