#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace exporting {

// The memory that the threads of a run may hold at once, in bytes: the files they have read and
// the cells they export from them. A thread asks for what it will hold before reading and waits
// while others hold too much, so that what a run can do does not depend on its number of
// threads. A request larger than the whole budget is granted when nothing else is held: it
// would be granted to a single thread too. A thread that holds a lease may ask for more without
// waiting (TryGrow); when that fails it lets go of everything and asks again for the whole, so
// that no two threads wait for each other.
class TMemoryBudget {
  public:
    explicit TMemoryBudget(std::uint64_t bytes) : Total(bytes) {}

    // What a thread holds until the lease goes away.
    class TLease {
      public:
        TLease(TMemoryBudget& budget, std::uint64_t bytes);
        ~TLease();
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;

        // Adds bytes to the lease when they fit now, or when this lease is the only one held;
        // returns whether it did. Never waits.
        bool TryGrow(std::uint64_t bytes);

      private:
        TMemoryBudget& Budget;
        std::uint64_t Bytes;
    };

  private:
    const std::uint64_t Total;
    std::uint64_t Held = 0;
    std::mutex Lock;
    std::condition_variable Freed;
};

// The bytes that exporting cells of pixels pixels in all as PNG at scale takes at most: the
// decoded cell (which the writers use as it is), the enlarged image when scale is above 1, the
// encoded file, and what the run-length decoder keeps while it decodes. The file they come from
// is counted apart, at its size.
std::uint64_t CellExportBytes(std::uint64_t pixels, int scale);

} // namespace exporting
