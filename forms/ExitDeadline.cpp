/*
 * A watching thread waits for the destructor's Done or the limit, and ends the process on the
 * latter.
 */
#include "forms/ExitDeadline.h"

#include <cstdio>
#include <cstdlib>

namespace forms {

TExitDeadline::~TExitDeadline() {
    {
        const std::lock_guard lock(Mutex);
        Done = true;
    }
    Finished.notify_all();
    if (Watch.joinable()) Watch.join();
}

void TExitDeadline::Arm(std::chrono::milliseconds limit, int status) {
    if (Watch.joinable()) return;
    Watch = std::thread([this, limit, status] {
        std::unique_lock lock(Mutex);
        // Testing Done catches a notification sent before this wait began.
        if (Finished.wait_for(lock, limit, [this] { return Done; })) return;
        std::fflush(nullptr);
        std::_Exit(status);
    });
}

} // namespace forms
