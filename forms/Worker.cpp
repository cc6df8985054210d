/*
 * A loop on the worker's own thread takes jobs from a queue guarded by Mutex and posts their
 * results to the window's thread, where Deliver runs them. Replace and the destructor wake that
 * loop. A generation number, raised by Cancel, marks results as stale and is compared both before
 * posting and on arrival.
 */
#include "forms/Worker.h"

#include <exception>

namespace forms {

TWorker::TWorker(TApplication& app)
    : App(app), Receiver(std::make_unique<QObject>()), Thread([this] { Run(); }) {}

TWorker::~TWorker() {
    {
        const std::lock_guard lock(Mutex);
        Stopping = true;
        Waiting.clear();
    }
    Wake.notify_all();
    Thread.join();
}

void TWorker::Replace(std::vector<TJob> jobs) {
    {
        const std::lock_guard lock(Mutex);
        Waiting.assign(std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end()));
    }
    Wake.notify_all();
}

void TWorker::Cancel() {
    const std::lock_guard lock(Mutex);
    Waiting.clear();
    ++Generation;
}

bool TWorker::Busy() const {
    const std::lock_guard lock(Mutex);
    return !Waiting.empty() || Running || Delivering > 0;
}

// Takes one job at a time; what it held goes before the next is taken. A result is sent only if
// no Cancel came while its job ran.
void TWorker::Run() {
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || !Waiting.empty(); });
        if (Stopping) return;
        TJob job = std::move(Waiting.front());
        Waiting.pop_front();
        const std::uint64_t generation = Generation;
        Running = true;
        lock.unlock();
        TDelivery delivery;
        try {
            delivery = job();
        } catch (...) {
            delivery = [error = std::current_exception()] { std::rethrow_exception(error); };
        }
        // Frees what the job captured while the mutex is not held, so a slow destructor does not
        // block the window's calls.
        job = nullptr;
        lock.lock();
        Running = false;
        if (!delivery || generation != Generation || Stopping) continue;
        // Counted under the same lock that cleared Running, so Busy sees no gap between the two.
        ++Delivering;
        QMetaObject::invokeMethod(
            Receiver.get(),
            [this, generation, delivery = std::move(delivery)] { Deliver(generation, delivery); },
            Qt::QueuedConnection);
    }
}

void TWorker::Deliver(std::uint64_t generation, const TDelivery& delivery) {
    {
        const std::lock_guard lock(Mutex);
        --Delivering;
        // Cancel may have come while the result sat in the event queue.
        if (generation != Generation) return;
    }
    App.Guard(delivery);
}

} // namespace forms
