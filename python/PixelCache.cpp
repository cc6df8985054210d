// The decoded pixels an opened resource keeps for Python (see PixelCache.h).

#include "python/PixelCache.h"

#include <algorithm>

namespace python {

TPixelCache::TPixelCache(std::uint64_t budget) : Budget(std::min(budget, kBudgetPixels)) {}

pybind11::object TPixelCache::Find(TKey key) const {
    for (std::size_t i = 0; i < Count; ++i)
        if (At(i).Key == key) return At(i).Pixels;
    return pybind11::object();
}

void TPixelCache::MakeRoom(std::uint64_t pixelCount) {
    // A cell larger than Budget keeps the condition true even at Held 0, so the test of Count ends
    // the loop once the ring is empty.
    while (Count > 0 && (Held + pixelCount > Budget || Count == kMaxCells)) {
        TEntry& oldest = At(0);
        Held -= oldest.PixelCount;
        // Drops the reference now; otherwise the slot would hold the bytes until it is reused.
        oldest.Pixels = pybind11::object();
        First = (First + 1) % kMaxCells;
        --Count;
    }
}

void TPixelCache::Clear() {
    for (std::size_t i = 0; i < Count; ++i)
        At(i).Pixels = pybind11::object();
    First = Count = 0;
    Held = 0;
    ++Cleared;
}

// Room is made again because others may have kept cells during decode(); with Count at kMaxCells,
// At(Count) would wrap onto the oldest entry.
void TPixelCache::Keep(TKey key, std::uint64_t pixelCount, pybind11::bytes pixels) {
    MakeRoom(pixelCount);
    At(Count++) = {key, pixelCount, std::move(pixels)};
    Held += pixelCount;
    ++KeptEver;
}

} // namespace python
