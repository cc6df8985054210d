// "Next >>>": walking through the other files of the last opened file's folder and extension, in
// the order a person sorts their names.

#include "rtl/File.h"
#include "rtl/NaturalOrder.h"
#include "rtl/Path.h"
#include "viewer/Unit1.h"

#include <algorithm>

namespace viewer {

void TForm1::StartBrowsing(const std::string& name, res::LoadedKind kind) {
    BrowseMask = rtl::ExtractFilePath(name) + "*" + rtl::ExtractFileExt(name);
    WalkStart = rtl::ExtractFileName(name);
    BrowseKind = kind;
    NextEnabled = true;
    UpdateControls();
    // The names listed stay until the next click starts a fresh walk.
    if (Browse == TBrowseState::bsWalking) Browse = TBrowseState::bsSearchOpen;
}

// Starts a walk: the folder's matches are listed once and sorted, and the walk stands on the file
// it was started from. The walk goes round the folder once: from the file after that one to the
// folder's last, on from its first, and it ends before the file it started from, so that every
// file is shown once whichever file was opened. That file keeps its place in the order even
// where the listing lacks it (a hidden file, or one removed since). Nothing found ends the walk
// at once.
void TForm1::StartWalk() {
    WalkNames.clear();
    rtl::TSearchRec rec;
    for (int found = rtl::FindFirst(BrowseMask, rec); found == 0; found = rtl::FindNext(rec))
        WalkNames.push_back(rec.Name);
    rtl::FindClose(rec);
    if (WalkNames.empty()) {
        Browse = TBrowseState::bsNoSearch;
        NextEnabled = false;
        UpdateControls();
        return;
    }
    std::sort(WalkNames.begin(), WalkNames.end(), rtl::NaturalLess);
    auto start = std::lower_bound(WalkNames.begin(), WalkNames.end(), WalkStart, rtl::NaturalLess);
    if (start == WalkNames.end() || *start != WalkStart) start = WalkNames.insert(start, WalkStart);
    WalkIndex = static_cast<std::size_t>(start - WalkNames.begin());
    WalkStartIndex = WalkIndex;
    Browse = TBrowseState::bsWalking;
}

// Loads the walk's file at index as the kind the walk started from, whatever its extension says
// and even when a failed load of the other kind has left that one held.
void TForm1::ShowWalkFile(std::size_t index, forms::TControl* sender) {
    WalkIndex = index;
    const std::string path = rtl::ExtractFilePath(BrowseMask) + WalkNames[index];
    const bool standalone = chk_AsStandalone.Checked();
    if (BrowseKind == res::lkPicture) OpenPicture(path, standalone);
    if (BrowseKind == res::lkView) OpenView(path, standalone);
    PaintBox1Paint(
        sender); // the swatches in the loaded file's colours (the load named it in the caption)
}

// The index of the next file of the walk in direction step (+1 or -1) that is still a regular
// file: the folder was listed when the walk started, and what stands under a name may have
// changed since. Forward the walk ends before the file it started from; back it goes round,
// reaching that file too. None when no such file comes first.
std::optional<std::size_t> TForm1::NextRegularFile(std::size_t from, int step) const {
    const std::string folder = rtl::ExtractFilePath(BrowseMask);
    const std::size_t count = WalkNames.size();
    const std::size_t steps = step > 0 ? count - 1 - WalkOffset(from) : count - 1;
    for (std::size_t i = from, taken = 0; taken < steps; ++taken) {
        i = step > 0 ? (i + 1) % count : (i + count - 1) % count;
        if (rtl::IsRegularFile(folder + WalkNames[i])) return i;
    }
    return std::nullopt;
}

// How far index lies from the file the walk started from, going forward round the folder.
std::size_t TForm1::WalkOffset(std::size_t index) const {
    return (index + WalkNames.size() - WalkStartIndex) % WalkNames.size();
}

void TForm1::Button4Click(forms::TControl* sender) {
    if (!ConfirmLosingChanges()) return;
    if (Browse != TBrowseState::bsWalking) StartWalk();
    if (Browse != TBrowseState::bsWalking) return;
    const std::optional<std::size_t> next = NextRegularFile(WalkIndex, +1);
    if (!next) {
        WalkIndex = (WalkStartIndex + WalkNames.size() - 1) % WalkNames.size();
        Browse = TBrowseState::bsSearchOpen; // listed again when the next walk starts
        NextEnabled = false;
        UpdateControls();
        return;
    }
    ShowWalkFile(*next, sender);
}

// Back one file in the walk's order: from the file opened last (starting a walk, which shows the
// file before it, going round from the folder's last), from the one the walk shows, or from the
// end of a finished walk, which then goes on from there. Nothing when nothing has been opened or
// the folder holds no other file.
void TForm1::PreviousFile(forms::TControl* sender) {
    const bool finished = Browse == TBrowseState::bsSearchOpen && !NextEnabled;
    if (Browse != TBrowseState::bsWalking && !finished && !NextEnabled) return;
    if (!ConfirmLosingChanges()) return;
    if (Browse != TBrowseState::bsWalking && !finished) {
        StartWalk();
        if (Browse != TBrowseState::bsWalking) return;
    }
    const std::optional<std::size_t> previous = NextRegularFile(WalkIndex, -1);
    if (!previous) return;
    if (finished) {
        Browse = TBrowseState::bsWalking;
        NextEnabled = true;
        UpdateControls();
    }
    ShowWalkFile(*previous, sender);
}

} // namespace viewer
