#pragma once

#include "forms/Application.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace forms {

// Work that runs on a thread of its own while the window goes on painting and answering, with a
// progress box over the window that offers Cancel. The work shares nothing with the window: it
// gets its own copies of what it reads.
class TBackgroundTasks {
  public:
    explicit TBackgroundTasks(QWidget* owner) : Owner(owner) {}
    // Waits for work that was cancelled but has not ended yet.
    ~TBackgroundTasks();
    TBackgroundTasks(const TBackgroundTasks&) = delete;
    TBackgroundTasks& operator=(const TBackgroundTasks&) = delete;

    // Runs work, showing label in the progress box once the work has taken longer than a moment,
    // and returns when the work has ended (true; an error it raised is raised here) or the user
    // has cancelled (false). Cancelled work cannot be stopped half-way: it runs to its end
    // unseen, and what it holds (its copies, what it made) goes with it when it ends.
    bool Run(const std::string& label, std::function<void()> work);

    // Waits for every cancelled work to end (tests).
    void WaitForAll();

    // Runs, in tests, once the work has started, on the window's thread, with a function that
    // cancels as the progress box's Cancel does.
    std::function<void(const std::function<void()>& cancel)> StartedHook;

  private:
    QWidget* Owner;
    std::vector<std::thread> Cancelled;
};

} // namespace forms
