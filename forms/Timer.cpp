/*
 * One single-shot Qt timer serves as the clock and is started anew after each tick, so the
 * interval counts from the handler's return.
 */
#include "forms/Timer.h"

#include <QTimer>
#include <algorithm>

namespace forms {

TTimer::TTimer(TApplication& app) : App(app), Clock(std::make_unique<QTimer>()) {
    Clock->setSingleShot(true);
    Clock->setTimerType(Qt::PreciseTimer);
    QObject::connect(Clock.get(), &QTimer::timeout, [this] { Fire(); });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int milliseconds) {
    FInterval = std::max(1, milliseconds);
    if (FEnabled) Arm(); // the new interval counts from now
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    if (FEnabled)
        Arm();
    else
        Disarm();
}

void TTimer::Fire() {
    if (!FEnabled) return;
    App.Guard([this] {
        if (OnTimer) OnTimer(nullptr);
    });
    // The handler may have switched the timer off, so the flag is read again before the next
    // interval starts.
    if (FEnabled) Arm();
}

void TTimer::Arm() {
    Clock->start(FInterval);
}

void TTimer::Disarm() {
    Clock->stop();
}

} // namespace forms
