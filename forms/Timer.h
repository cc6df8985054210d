#pragma once

#include "forms/Controls.h"

#include <memory>

class QTimer;

namespace forms {

// Runs OnTimer every Interval milliseconds on the GUI thread while enabled. The next interval
// starts only when OnTimer has returned, so a slow handler never leaves ticks queued behind it.
// Arm and Disarm are the clock: a test's timer replaces them and ticks by hand.
class TTimer {
  public:
    explicit TTimer(TApplication& app);
    virtual ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    int Interval() const { return FInterval; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    TNotifyEvent OnTimer;

  protected:
    // One tick: OnTimer, with any error it raises shown; then the next interval, if still on.
    void Fire();
    // Starts one interval, after which Fire runs.
    virtual void Arm();
    virtual void Disarm();

  private:
    TApplication& App;
    std::unique_ptr<QTimer> Clock;
    int FInterval = 1000;
    bool FEnabled = false;
};

} // namespace forms
