/*
 * Shares out job indices 0 to count - 1 among threads, which draw them from one atomic counter
 * until it reaches count.
 */
#include "tools/export/Parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace exporter {

unsigned MachineThreads() {
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            job(i);
    };
    const std::size_t threads = std::min<std::size_t>(std::max(1u, workers), count);
    if (threads <= 1) {
        work();
        return;
    }
    // Destroying pool joins the threads, so next and work outlive them.
    std::vector<std::jthread> pool;
    for (std::size_t t = 0; t < threads; ++t)
        pool.emplace_back(work);
}

} // namespace exporter
