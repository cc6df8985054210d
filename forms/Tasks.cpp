#include "forms/Tasks.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

namespace forms {

namespace {

// How long work runs before the progress box shows, and how often the window looks whether it
// has ended.
constexpr int kShowProgressAfterMs = 400;
constexpr int kPollMs = 20;

// Where the work stands: running; ended, its outcome for the window to take; or cancelled, its
// outcome left to go with the work when it ends. Each change is one compare-and-swap, so that the
// work's end and the user's Cancel are never both taken.
enum class TWorkState { Running, Ended, Cancelled };

struct TSharedState {
    std::atomic<TWorkState> State = TWorkState::Running;
    std::exception_ptr Error; // written before State leaves Running
    // What the work reported last; all 0 until it reports.
    std::atomic<std::size_t> Done = 0, All = 0;
};

// The box's text with the work's progress: "Exporting x.gif... (3 of 20)".
QString ProgressText(const std::string& label, std::size_t done, std::size_t all) {
    if (all == 0) return QString::fromStdString(label);
    return QString::fromStdString(label + " (" + std::to_string(done) + " of " +
                                  std::to_string(all) + ")");
}

} // namespace

TBackgroundTasks::~TBackgroundTasks() {
    WaitForAll();
}

void TBackgroundTasks::WaitForAll() {
    for (std::thread& thread : Cancelled)
        thread.join();
    Cancelled.clear();
}

// Brings the box up to done of all where that changed since it was last shown.
void TBackgroundTasks::ShowProgress(QProgressDialog& box, const std::string& label,
                                    std::size_t done, std::size_t all, std::size_t& shownDone,
                                    std::size_t& shownAll) const {
    if (all == 0 || (done == shownDone && all == shownAll)) return;
    shownDone = done;
    shownAll = all;
    const QString text = ProgressText(label, done, all);
    box.setLabelText(text);
    box.setMaximum(static_cast<int>(std::min<std::size_t>(all, INT_MAX)));
    box.setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
    if (ProgressHook) ProgressHook(text.toStdString(), done, all);
}

bool TBackgroundTasks::Run(const std::string& label,
                           std::function<void(const TProgressReport&)> work) {
    auto shared = std::make_shared<TSharedState>();
    std::thread thread([shared, work = std::move(work)] {
        const TProgressReport report = [&shared](std::size_t done, std::size_t all) {
            shared->All = all;
            shared->Done = done;
        };
        try {
            work(report);
        } catch (...) {
            shared->Error = std::current_exception();
        }
        TWorkState running = TWorkState::Running;
        shared->State.compare_exchange_strong(running, TWorkState::Ended);
    });

    QProgressDialog progress(QString::fromStdString(label), "Cancel", 0, 0, Owner);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kShowProgressAfterMs);
    progress.setAutoReset(false);
    progress.setValue(0); // starts the clock of the minimum duration
    // Until the progress box shows, the window paints but takes no input (it is kept for later),
    // so that no other action starts in the middle of this one; once it shows, it is modal.
    QEventLoop loop;
    QTimer poll;
    bool waitingForBox = true;
    auto waiting = [&] { return shared->State == TWorkState::Running && !progress.wasCanceled(); };
    std::size_t shownDone = 0, shownAll = 0;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!waiting() || (waitingForBox && progress.isVisible())) loop.quit();
        ShowProgress(progress, label, shared->Done, shared->All, shownDone, shownAll);
    });
    poll.start(kPollMs);
    if (StartedHook) StartedHook([&progress] { progress.cancel(); });
    if (waiting()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    waitingForBox = false;
    if (waiting()) loop.exec();
    poll.stop();

    TWorkState running = TWorkState::Running;
    if (progress.wasCanceled() &&
        shared->State.compare_exchange_strong(running, TWorkState::Cancelled)) {
        Cancelled.push_back(std::move(thread));
        return false;
    }
    thread.join();
    if (progress.wasCanceled()) return false; // ended as the user cancelled: not taken

    if (shared->Error) std::rethrow_exception(shared->Error);
    return true;
}

} // namespace forms
