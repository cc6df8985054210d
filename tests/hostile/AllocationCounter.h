#pragma once

// Counts the bytes held through operator new in this test binary, and the most held at once, so
// that a test can tell how much a step allocated whatever the file made it do.

#include <cstddef>
#include <utility>

namespace alloc_count {

std::size_t CurrentBytes();
std::size_t PeakBytes();
// Starts a new peak from what is held now.
void ResetPeak();

// The most that step held at once on top of what was held before it.
template <typename F> std::size_t PeakDuring(F&& step) {
    const std::size_t before = CurrentBytes();
    ResetPeak();
    std::forward<F>(step)();
    return PeakBytes() - before;
}

} // namespace alloc_count
