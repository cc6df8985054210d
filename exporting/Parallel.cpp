#include "exporting/Parallel.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace exporting {

unsigned MachineThreads() {
    // The processors this process may run on, as nproc counts them: a container's CPU set or
    // taskset may give it fewer than the machine has.
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
    return std::max(1u, std::thread::hardware_concurrency());
}

void RunParallel(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            job(i);
    };
    // The calling thread is one of the workers: it would only wait otherwise.
    const std::size_t threads = std::min<std::size_t>(std::max(1u, workers), count);
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the system has no more threads to give: go on with those there are
        }
    }
    work();
}

} // namespace exporting
