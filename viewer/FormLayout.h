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

// A value field and the longest text its field of the format can give.
struct TValueField {
    const char* Name;
    const char* Longest;
};

// The window's value fields: labels with automatic sizing off that grow, when their font needs
// it, to show their longest value whole.
std::span<const TValueField> MainFormValueFields();

// Whether a label of the layout sizes itself to its text: every caption but those the form marks
// with automatic sizing off.
bool LabelAutoSizes(const TControlDef& def);

// Keyboard focus order of the window's tab stops.
std::span<const char* const> MainFormTabOrder();

inline constexpr int kFormLeft = 196, kFormTop = 142, kFormWidth = 911, kFormHeight = 595;

} // namespace viewer
