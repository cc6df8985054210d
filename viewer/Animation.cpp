/*
 * Drives a repeating timer that calls the step handed in, and sets the menu checks again from the
 * timer and Fps after each start, stop or speed change.
 */
#include "viewer/Animation.h"

namespace viewer {

TAnimation::TAnimation(forms::TApplication& app, forms::TAction& play, TSpeedActions& speeds)
    : Play(play), Speeds(speeds), Timer(std::make_unique<forms::TTimer>(app)) {
    ShowState();
}

void TAnimation::SetStep(std::function<void()> step) {
    Step = std::move(step);
    Timer->OnTimer = [this](forms::TControl*) {
        if (Step) Step();
    };
}

void TAnimation::ReplaceTimer(std::unique_ptr<forms::TTimer> timer) {
    Stop();
    Timer = std::move(timer);
    // The tick handler sits on the timer object, so the new one needs it set again.
    SetStep(Step);
}

void TAnimation::Start() {
    Timer->SetInterval(1000 / Fps);
    Timer->SetEnabled(true);
    ShowState();
}

void TAnimation::Stop() {
    Timer->SetEnabled(false);
    ShowState();
}

bool TAnimation::Running() const {
    return Timer->Enabled();
}

void TAnimation::SetSpeed(int framesPerSecond) {
    Fps = framesPerSecond;
    // Whole milliseconds: 30 frames a second gives 33. The speed must not be 0.
    Timer->SetInterval(1000 / Fps);
    ShowState();
}

void TAnimation::ShowState() {
    Play.SetChecked(Running());
    // A speed outside the list leaves every entry unchecked.
    for (std::size_t i = 0; i < kAnimationSpeeds.size(); ++i)
        if (Speeds[i]) Speeds[i]->SetChecked(kAnimationSpeeds[i] == Fps);
}

} // namespace viewer
