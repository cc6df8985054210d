#pragma once

#include <cstddef>
#include <functional>

namespace exporting {

// The number of threads the machine runs at once for this process (the processors it may run
// on); at least 1.
unsigned MachineThreads();

// Runs job(i) for every i below count on up to workers threads, the calling one among them,
// each taking the next index as soon as it is free, and returns when all are done. job must not
// throw.
void RunParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);

} // namespace exporting
