#pragma once

// Counts the bytes held through operator new in this test binary, the most held at once and the
// number of allocations, so that a test can tell how much a step allocated whatever the file made
// it do.

#include <cstddef>
#include <utility>

namespace alloc_count {

std::size_t CurrentBytes();
std::size_t PeakBytes();
// Allocations made since the program started.
std::size_t Allocations();
// Starts a new peak from what is held now.
void ResetPeak();

// The most that step held at once on top of what was held before it.
template <typename F> std::size_t PeakDuring(F&& step) {
    const std::size_t before = CurrentBytes();
    ResetPeak();
    std::forward<F>(step)();
    return PeakBytes() - before;
}

// How many allocations step made.
template <typename F> std::size_t AllocationsDuring(F&& step) {
    const std::size_t before = Allocations();
    std::forward<F>(step)();
    return Allocations() - before;
}

} // namespace alloc_count
