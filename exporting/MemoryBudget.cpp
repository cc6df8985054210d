/*
 * Keeps one count of held bytes under a mutex; each lease adds its share when constructed and
 * gives it back when destroyed.
 */
#include "exporting/MemoryBudget.h"

#include "resources/RunLength.h"

namespace exporting {

TMemoryBudget::TLease::TLease(TMemoryBudget& budget, std::uint64_t bytes)
    : Budget(budget), Bytes(bytes) {
    std::unique_lock lock(Budget.Lock);
    Budget.Freed.wait(lock,
                      [&] { return Budget.Held == 0 || Budget.Held + Bytes <= Budget.Total; });
    Budget.Held += Bytes;
}

bool TMemoryBudget::TLease::TryGrow(std::uint64_t bytes) {
    const std::lock_guard lock(Budget.Lock);
    // Held equal to Bytes means that no other lease holds any bytes.
    if (Budget.Held != Bytes && Budget.Held + bytes > Budget.Total) return false;
    Budget.Held += bytes;
    Bytes += bytes;
    return true;
}

TMemoryBudget::TLease::~TLease() {
    {
        const std::lock_guard lock(Budget.Lock);
        Budget.Held -= Bytes;
    }
    // Waiters may ask for different sizes, so all are woken to test again.
    Budget.Freed.notify_all();
}

std::uint64_t CellExportBytes(std::uint64_t pixels, int scale) {
    const auto square = static_cast<std::uint64_t>(scale) * static_cast<std::uint64_t>(scale);
    // At scale 2 this is 1 + 4 + 4 = 9 bytes a pixel, plus the index.
    return pixels * (1 + (scale > 1 ? square : 0) + square) + res::RunLengthIndexBytes(pixels);
}

} // namespace exporting
