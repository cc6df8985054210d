#pragma once

#include "forms/Dialogs.h"
#include "forms/Menus.h"
#include "forms/Tasks.h"
#include "viewer/Animation.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// One of the window's exports: its dialog's title, and what its file holds (the exporter's uses: a
// cell, a loop's animation or a sheet), which decides the formats its dialog offers.
struct TExportDef {
    const char* Title;
    unsigned Uses;
};

// The question before replacing files that exist (one, or several listed).
std::string ReplaceQuestion(const std::vector<std::string>& existing);
// Whether anything (a file, a folder, a link) stands under name.
bool Exists(const std::string& name);

// What the window offers beyond its controls, none of which moves a control: keys that run
// anywhere in the window, and the context menu on Image1 with the same commands.
struct TWindowCommands {
    TWindowCommands(forms::TApplication& app, QWidget* window, forms::TControl& image);

    // Lets the export keys run in another window too (the cell window).
    void AddExportKeysTo(QWidget* window);

    forms::TAction ZoomIn;
    forms::TAction ZoomOut;
    forms::TAction ActualSize;
    forms::TAction ZoomToFit;
    forms::TAction Checkerboard;
    forms::TAction Play;
    TAnimation::TSpeedActions Speeds;
    forms::TAction CopyCell;
    forms::TAction ExportCell;
    forms::TAction ExportLoop;
    forms::TAction ExportSheet;
    forms::TAction NextFile;
    forms::TAction PreviousFile;
    forms::TAction OpenCellWindow;
    // The menu key and Shift+F10: Image1's context menu, wherever the focus is.
    forms::TAction ShowImageMenu;
    forms::TPopupMenu ImageMenu;
    forms::TSaveDialog SaveDialog1;
    // The exports run here, off the window's thread.
    forms::TBackgroundTasks Exports;
    // Plays the cells; shown by Play and Speeds.
    TAnimation Animation;
};

} // namespace viewer
