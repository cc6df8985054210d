#pragma once

#include "forms/Application.h"

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace forms {

// One thread that runs jobs one at a time, off the window's thread, and hands each job's result
// back to the window's thread through Qt's queued events, as a step that runs there through the
// application's Guard (an error a job raised is shown there, never thrown through Qt). A job must
// work on what it owns or on data that nothing changes while it runs (its own copy, an immutable
// snapshot), never on the window's state. Jobs cannot be stopped half-way: replacing drops those
// that have not started, cancelling also throws away the result of the one running.
class TWorker {
  public:
    // What a job hands back: a step to run on the window's thread.
    using TDelivery = std::function<void()>;
    using TJob = std::function<TDelivery()>;

    explicit TWorker(TApplication& app);
    // Drops the waiting jobs and waits for the running one to end.
    ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Replaces the jobs that have not started with jobs, run in their order; the running job's
    // result is still delivered.
    void Replace(std::vector<TJob> jobs);
    // Drops the jobs that have not started and the result of the running one.
    void Cancel();
    // Whether a job waits, runs, or its result is on its way to the window's thread.
    bool Busy() const;

  private:
    void Run();
    void Deliver(std::uint64_t generation, const TDelivery& delivery);

    TApplication& App;
    // Receives the results on the window's thread; queued results die with it.
    std::unique_ptr<QObject> Receiver;
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<TJob> Waiting;
    std::uint64_t Generation = 0;
    bool Running = false;
    int Delivering = 0;
    bool Stopping = false;
    // Started last, once everything it reads exists.
    std::thread Thread;
};

} // namespace forms
