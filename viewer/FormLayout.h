#pragma once

#include "forms/Controls.h"

#include <span>

namespace viewer {

enum class TControlKind { PaintBox, Image, Button, CheckBox, GroupBox, Label, ScrollBar };

// One control of the main window, as the form describes it.
struct TControlDef {
    const char* Name;
    TControlKind Kind;
    const char* Parent; // "" for the window
    int Left, Top, Width, Height;
    const char* Caption;
    forms::TAlignment Alignment = forms::TAlignment::taLeftJustify;
    bool Enabled = true;
};

// The main window's controls in creation order.
std::span<const TControlDef> MainFormLayout();

// Keyboard focus order of the window's tab stops.
std::span<const char* const> MainFormTabOrder();

inline constexpr int kFormLeft = 196, kFormTop = 142, kFormWidth = 911, kFormHeight = 595;

} // namespace viewer
