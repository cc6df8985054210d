#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace forms {

// A limit on how long the end of the process may take once the program's own work is done. Qt
// 6.4's Wayland client now and then deadlocks its event threads while the application object
// closes the display (one thread waits for a read that the other, already stopped, never makes),
// so the process would stay after its window closed. Armed, the deadline ends the process with
// the status given if it is not destroyed within the limit; nothing of the program's is left to
// do by then, only the platform's own teardown.
class TExitDeadline {
  public:
    TExitDeadline() = default;
    // Stops the watch: the end came in time.
    ~TExitDeadline();
    TExitDeadline(const TExitDeadline&) = delete;
    TExitDeadline& operator=(const TExitDeadline&) = delete;

    // From now on, ends the process with status (standard output and error flushed) unless the
    // deadline is destroyed within limit.
    void Arm(std::chrono::milliseconds limit, int status);

  private:
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
    std::thread Watch;
};

} // namespace forms
