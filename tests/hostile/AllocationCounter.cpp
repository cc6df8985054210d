/*
 * Replaces the global operator new and delete with malloc and free, keeping atomic tallies of
 * bytes held, their peak and allocations made. Allocate and Free update the tallies for the
 * operators, and the small readers load them for the tests.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace alloc_count {

namespace {

std::atomic<std::size_t> Current{0};
std::atomic<std::size_t> Peak{0};
std::atomic<std::size_t> Count{0};

void Took(void* p) {
    ++Count;
    // The usable size can exceed the size asked for; Gave subtracts the same measure, so the total
    // balances.
    const std::size_t now = Current += ::malloc_usable_size(p);
    std::size_t peak = Peak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a peak at
    // least as high.
    while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
    }
}

void Gave(void* p) {
    Current -= ::malloc_usable_size(p);
}

} // namespace

std::size_t CurrentBytes() {
    return Current.load();
}
std::size_t PeakBytes() {
    return Peak.load();
}
std::size_t Allocations() {
    return Count.load();
}
void ResetPeak() {
    Peak.store(Current.load());
}

namespace {

void* Allocate(std::size_t n) noexcept {
    // malloc(0) may return null, which operator new would take for exhaustion and throw.
    void* p = std::malloc(n ? n : 1);
    if (p) Took(p);
    return p;
}

void Free(void* p) noexcept {
    if (!p) return;
    // Must come before free, as it reads the block's size.
    Gave(p);
    std::free(p);
}

} // namespace

} // namespace alloc_count

// Every plain form of operator new and delete goes through the counter. Aligned forms are left
// to the library: nothing in the decoding code asks for over-aligned memory.
void* operator new(std::size_t n) {
    if (void* p = alloc_count::Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_count::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return alloc_count::Allocate(n);
}
void operator delete(void* p) noexcept {
    alloc_count::Free(p);
}
void operator delete[](void* p) noexcept {
    alloc_count::Free(p);
}
// The size passed is ignored, since Took counted the usable size.
void operator delete(void* p, std::size_t) noexcept {
    alloc_count::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    alloc_count::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    alloc_count::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    alloc_count::Free(p);
}
