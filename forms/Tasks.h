#pragma once

#include "forms/Application.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QProgressDialog;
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

    // What work tells of how far it has come, from its own thread: done of all steps.
    using TProgressReport = std::function<void(std::size_t done, std::size_t all)>;

    // Runs work, showing label in the progress box once the work has taken longer than a moment,
    // and returns when the work has ended (true; an error it raised is raised here) or the user
    // has cancelled (false). What work reports shows in the box as "done of all" and its bar.
    // Cancelled work cannot be stopped half-way: it runs to its end unseen, and what it holds
    // (its copies, what it made) goes with it when it ends.
    bool Run(const std::string& label, std::function<void(const TProgressReport&)> work);

    // Waits for every cancelled work to end (tests).
    void WaitForAll();

    // Runs, in tests, once the work has started, on the window's thread, with a function that
    // cancels as the progress box's Cancel does.
    std::function<void(const std::function<void()>& cancel)> StartedHook;
    // Runs, in tests, on the window's thread each time the progress box has been brought up to
    // what the work reported: the box's text, and done of all.
    std::function<void(const std::string& text, std::size_t done, std::size_t all)> ProgressHook;

  private:
    void ShowProgress(QProgressDialog& box, const std::string& label, std::size_t done,
                      std::size_t all, std::size_t& shownDone, std::size_t& shownAll) const;
    QWidget* Owner;
    std::vector<std::thread> Cancelled;
};

} // namespace forms
