// "Next >>>": walking through the other files of the last opened file's folder and extension.

#include "rtl/Path.h"
#include "viewer/Unit1.h"

namespace viewer {

void TForm1::StartBrowsing(const std::string& name) {
    BrowseMask = rtl::ExtractFilePath(name) + "*" + rtl::ExtractFileExt(name);
    NextEnabled = true;
    UpdateControls();
    // An open search stays open until the next click closes it.
    if (Browse == TBrowseState::bsWalking) Browse = TBrowseState::bsSearchOpen;
}

// Starts a walk: the finished or left-over search closes, a fresh one lists the folder, and its
// first match is the walk's start, not shown. Nothing found ends it at once.
void TForm1::StartWalk() {
    if (Browse != TBrowseState::bsNoSearch) rtl::FindClose(BrowseRec);
    if (rtl::FindFirst(BrowseMask, BrowseRec) == 0) {
        Browse = TBrowseState::bsWalking;
        return;
    }
    rtl::FindClose(BrowseRec);
    Browse = TBrowseState::bsNoSearch;
    NextEnabled = false;
    UpdateControls();
}

void TForm1::Button4Click(forms::TControl* sender) {
    if (Browse != TBrowseState::bsWalking) StartWalk();
    if (Browse != TBrowseState::bsWalking) return;
    if (rtl::FindNext(BrowseRec) != 0) {
        Browse = TBrowseState::bsSearchOpen; // closed when the next walk starts
        NextEnabled = false;
        UpdateControls();
        return;
    }
    const std::string path = rtl::ExtractFilePath(BrowseMask) + BrowseRec.Name;
    const bool standalone = chk_AsStandalone.Checked();
    if (State.Kind == res::lkPicture) OpenPicture(path, standalone);
    if (State.Kind == res::lkView) OpenView(path, standalone);
    PaintBox1Paint(sender); // the load has put the file's name in the caption
}

} // namespace viewer
