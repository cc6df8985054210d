#pragma once

#include "forms/Dialogs.h"
#include "forms/Menus.h"
#include "forms/Tasks.h"
#include "forms/Timer.h"

#include <array>
#include <memory>

namespace viewer {

// The animation's speeds, in frames a second, and the one it starts with.
inline constexpr std::array<int, 5> kAnimationSpeeds = {2, 5, 10, 20, 30};
inline constexpr int kDefaultFramesPerSecond = 10;

// One of the window's exports: its dialog's title and filter, and what its file holds (the
// exporter's uses: a cell, a loop's animation or a sheet), which decides the extensions it takes.
struct TExportDef {
    const char* Title;
    const char* Filter;
    unsigned Uses;
};

// What the window offers beyond its controls, none of which moves a control: keys that run
// anywhere in the window, and the context menu on Image1 with the same commands.
struct TWindowCommands {
    TWindowCommands(forms::TApplication& app, QWidget* window, forms::TControl& image);

    forms::TAction ZoomIn;
    forms::TAction ZoomOut;
    forms::TAction ActualSize;
    forms::TAction ZoomToFit;
    forms::TAction Checkerboard;
    forms::TAction Play;
    std::array<std::unique_ptr<forms::TAction>, kAnimationSpeeds.size()> Speeds;
    forms::TAction CopyCell;
    forms::TAction ExportCell;
    forms::TAction ExportLoop;
    forms::TAction ExportSheet;
    forms::TAction NextFile;
    forms::TAction PreviousFile;
    forms::TAction OpenCellWindow;
    forms::TPopupMenu ImageMenu;
    forms::TSaveDialog SaveDialog1;
    // The exports run here, off the window's thread.
    forms::TBackgroundTasks Exports;
    // Steps the animation; a test puts a hand-driven timer in its place.
    std::unique_ptr<forms::TTimer> AnimationTimer;
    int FramesPerSecond = kDefaultFramesPerSecond;
};

} // namespace viewer
