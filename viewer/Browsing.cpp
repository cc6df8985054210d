// "Next >>>": walking through the other files of the last opened file's folder and extension, in
// the order a person sorts their names.

#include "rtl/NaturalOrder.h"
#include "rtl/Path.h"
#include "viewer/Unit1.h"

#include <algorithm>

namespace viewer {

void TForm1::StartBrowsing(const std::string& name) {
    BrowseMask = rtl::ExtractFilePath(name) + "*" + rtl::ExtractFileExt(name);
    NextEnabled = true;
    UpdateControls();
    // The names listed stay until the next click starts a fresh walk.
    if (Browse == TBrowseState::bsWalking) Browse = TBrowseState::bsSearchOpen;
}

// Starts a walk: the folder's matches are listed once and sorted, and the first of them is the
// walk's start, not shown. Nothing found ends it at once.
void TForm1::StartWalk() {
    WalkNames.clear();
    rtl::TSearchRec rec;
    for (int found = rtl::FindFirst(BrowseMask, rec); found == 0; found = rtl::FindNext(rec))
        WalkNames.push_back(rec.Name);
    rtl::FindClose(rec);
    std::sort(WalkNames.begin(), WalkNames.end(), rtl::NaturalLess);
    WalkIndex = 0;
    if (!WalkNames.empty()) {
        Browse = TBrowseState::bsWalking;
        return;
    }
    Browse = TBrowseState::bsNoSearch;
    NextEnabled = false;
    UpdateControls();
}

// Loads the walk's file at index as the kind now loaded, whatever its extension says.
void TForm1::ShowWalkFile(std::size_t index, forms::TControl* sender) {
    WalkIndex = index;
    const std::string path = rtl::ExtractFilePath(BrowseMask) + WalkNames[index];
    const bool standalone = chk_AsStandalone.Checked();
    if (State.Kind == res::lkPicture) OpenPicture(path, standalone);
    if (State.Kind == res::lkView) OpenView(path, standalone);
    PaintBox1Paint(sender); // the load has put the file's name in the caption
}

void TForm1::Button4Click(forms::TControl* sender) {
    if (Browse != TBrowseState::bsWalking) StartWalk();
    if (Browse != TBrowseState::bsWalking) return;
    if (WalkIndex + 1 >= WalkNames.size()) {
        Browse = TBrowseState::bsSearchOpen; // listed again when the next walk starts
        NextEnabled = false;
        UpdateControls();
        return;
    }
    ShowWalkFile(WalkIndex + 1, sender);
}

// Back one file in the walk's order, also once the walk has reached its end; before any walk,
// or at its first file, nothing happens.
void TForm1::PreviousFile(forms::TControl* sender) {
    if (Browse == TBrowseState::bsNoSearch || WalkIndex == 0 || WalkIndex >= WalkNames.size())
        return;
    if (Browse == TBrowseState::bsSearchOpen && !NextEnabled) {
        Browse = TBrowseState::bsWalking; // a finished walk goes on from here
        NextEnabled = true;
        UpdateControls();
    }
    if (Browse != TBrowseState::bsWalking) return;
    ShowWalkFile(WalkIndex - 1, sender);
}

} // namespace viewer
