/*
 * Tracks edits by numbering each data part: Replace stores the old part with its number and takes
 * a new one, Undo restores both, and Saved marks the current number.
 */
#include "viewer/Edits.h"

#include "importing/Texts.h"

#include <algorithm>

namespace viewer {

void TResourceEdits::Loaded(const std::string& name, std::vector<std::uint8_t> prefix) {
    FName = name;
    Prefix = std::move(prefix);
    ++FLoads;
    Current = SavedAs = ++Versions;
    History.clear();
    HistoryBytes = 0;
}

TResourceEdits::TReplaced TResourceEdits::Replace(int loop, int cell,
                                                  const imp::TCellContent& content) {
    const std::span<const std::uint8_t> data = State.FileData->span();
    imp::TImportPlan plan;
    plan.Edits.push_back(
        {loop, cell, content, imp::CellName(State.Kind == res::lkView, loop, cell)});
    imp::TImportResult result = imp::ApplyImport(data, State.Kind, false, plan);
    // An identical result adds no undo step and no version, so the file doesn't count as changed.
    if (std::ranges::equal(result.Bytes, data)) return {false, std::move(result.Warnings)};
    // Copied before LoadBytes, because data is a view of the state's own bytes.
    res::TByteBuffer previous(data.size());
    std::copy(data.begin(), data.end(), previous.data());
    State.LoadBytes(State.Kind, result.Bytes, false);
    HistoryBytes += previous.size();
    History.push_back({std::move(previous), Current});
    // Numbers aren't reused: load 1, replace 2, save, undo to 1 is changed, and another
    // replacement gets 3, not the saved 2.
    Current = ++Versions;
    DropOldest();
    return {true, std::move(result.Warnings)};
}

void TResourceEdits::DropOldest() {
    // Three parts of 30 MiB exceed the 64 MiB budget, so the oldest goes and 60 remain.
    while (History.size() > 1 && HistoryBytes > kUndoBudgetBytes) {
        HistoryBytes -= History.front().Data.size();
        History.pop_front();
    }
}

void TResourceEdits::Undo() {
    if (History.empty()) return;
    TEntry& last = History.back();
    // Read before the move, which may leave the buffer without its size.
    const std::size_t size = last.Data.size();
    State.AdoptDataPart(State.Kind, std::move(last.Data));
    Current = last.Version;
    HistoryBytes -= size;
    History.pop_back();
}

std::vector<std::uint8_t> TResourceEdits::WholeFile() const {
    std::vector<std::uint8_t> file = Prefix;
    const std::span<const std::uint8_t> data = State.FileData->span();
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void TResourceEdits::Saved(const std::string& name) {
    FName = name;
    SavedAs = Current;
}

} // namespace viewer
