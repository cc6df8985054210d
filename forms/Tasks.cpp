#include "forms/Tasks.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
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
};

} // namespace

TBackgroundTasks::~TBackgroundTasks() {
    WaitForAll();
}

void TBackgroundTasks::WaitForAll() {
    for (std::thread& thread : Cancelled)
        thread.join();
    Cancelled.clear();
}

bool TBackgroundTasks::Run(const std::string& label, std::function<void()> work) {
    auto shared = std::make_shared<TSharedState>();
    std::thread thread([shared, work = std::move(work)] {
        try {
            work();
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
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!waiting() || (waitingForBox && progress.isVisible())) loop.quit();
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
