#pragma once

// The animation of the main window: its clock, its speed and the menu entries that show them,
// together with what starting, stopping and changing speed do to each. What one frame does (the
// next cell) is the window's, handed in as the step.

#include "forms/Menus.h"
#include "forms/Timer.h"

#include <array>
#include <functional>
#include <memory>

namespace viewer {

// The animation's speeds, in frames a second, and the one it starts with.
inline constexpr std::array<int, 5> kAnimationSpeeds = {2, 5, 10, 20, 30};
inline constexpr int kDefaultFramesPerSecond = 10;

class TAnimation {
  public:
    using TSpeedActions = std::array<std::unique_ptr<forms::TAction>, kAnimationSpeeds.size()>;

    // play and speeds are the menu entries that show whether it runs and how fast; they live as
    // long as the animation.
    TAnimation(forms::TApplication& app, forms::TAction& play, TSpeedActions& speeds);

    // What each tick does; set once by the window.
    void SetStep(std::function<void()> step);
    // Puts timer (e.g. a test's hand-driven one) in place of the clock; stops first.
    void ReplaceTimer(std::unique_ptr<forms::TTimer> timer);

    void Start();
    void Stop();
    bool Running() const;
    void SetSpeed(int framesPerSecond);
    int FramesPerSecond() const { return Fps; }

  private:
    void ShowState();

    forms::TAction& Play;
    TSpeedActions& Speeds;
    std::unique_ptr<forms::TTimer> Timer;
    std::function<void()> Step;
    int Fps = kDefaultFramesPerSecond;
};

} // namespace viewer
