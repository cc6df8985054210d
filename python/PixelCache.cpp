// The decoded pixels an opened resource keeps for Python (see PixelCache.h).

#include "python/PixelCache.h"

#include <algorithm>

namespace python {

TPixelCache::TPixelCache(std::uint64_t budget) : Budget(std::min(budget, kBudgetPixels)) {}

pybind11::object TPixelCache::Find(TKey key) const {
    for (const TEntry& entry : Entries)
        if (entry.Key == key) return entry.Pixels;
    return pybind11::object();
}

void TPixelCache::MakeRoom(std::uint64_t pixelCount) {
    std::size_t dropped = 0;
    std::uint64_t held = Held;
    while (dropped < Entries.size() &&
           (held + pixelCount > Budget || Entries.size() - dropped >= kMaxCells))
        held -= Entries[dropped++].PixelCount;
    Entries.erase(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(dropped));
    Held = held;
}

void TPixelCache::Keep(TKey key, std::uint64_t pixelCount, pybind11::bytes pixels) {
    MakeRoom(pixelCount);
    if (Entries.empty()) Entries.reserve(kMaxCells);
    Entries.push_back({key, pixelCount, std::move(pixels)});
    Held += pixelCount;
}

} // namespace python
