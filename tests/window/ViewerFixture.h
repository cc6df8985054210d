#pragma once

#include "TestFiles.h"
#include "forms/Application.h"
#include "forms/Timer.h"
#include "resources/ResourceState.h"
#include "viewer/Unit1.h"

#include <QImage>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The real main window, shown offscreen, with a scripted open dialog and the error display
// caught: tests drive it through its buttons and scroll bars and read what a user would see.
class TViewerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Answers the next dialog run with name (nothing: the user cancels).
    void Answer(std::optional<std::string> name) { Answers.push_back(std::move(name)); }
    void LoadView(const std::string& name);
    void LoadPicture(const std::string& name);
    void LoadPalette(const std::string& name);
    void Next();
    // One arrow click to the right or left on a scroll bar.
    void StepRight(forms::TScrollBar& bar);
    void StepLeft(forms::TScrollBar& bar);

    // Makes the window the active one, as keys need; fails the test if it does not become active
    // within 5 seconds.
    void Activate();
    // A key pressed and released with the window active, as a user types it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::string Label(const std::string& name) const;
    // The window's value labels that name the cell, loop and resource.
    std::vector<std::string> CellLabels() const;
    // What Image1 shows, rendered as on screen.
    QImage ScreenOfImage1() const;
    // The errors shown so far, texts only; cleared by the call.
    std::vector<std::string> TakeErrors();

    // The colours a cell should show in: its indexes through the palette.
    static QImage Expected(const enc::TCellSpec& cell, const res::TPalette& palette);
    // Whether the top-left of screen shows exactly expected.
    static bool ShowsAtTopLeft(const QImage& screen, const QImage& expected);

    // The window's controls, by their names.
    forms::TScrollBar& sbrLoops() const { return Form->Control<forms::TScrollBar>("sbrLoops"); }
    forms::TScrollBar& sbrCells() const { return Form->Control<forms::TScrollBar>("sbrCells"); }
    forms::TButton& Button(const char* name) const { return Form->Control<forms::TButton>(name); }
    forms::TImage& Image1() const { return Form->Control<forms::TImage>("Image1"); }
    forms::TCheckBox& chk_AsStandalone() const {
        return Form->Control<forms::TCheckBox>("chk_AsStandalone");
    }

    testing_support::TTempDir Dir;
    forms::TApplication App{"pixmoor"};
    res::TResourceState State;
    std::unique_ptr<viewer::TForm1> Form;
    std::deque<std::optional<std::string>> Answers;
    std::vector<std::string> DialogFilters;
    std::vector<forms::TErrorBox> Errors;
};

using testing_support::DistinctColours;

// The colour DistinctColours gives index.
QRgb ColourOf(int index);
// Cells of distinct sizes, shifts and transparent colours in loop 0 (the first, 100 x 70, larger
// than Image1 at zoom 8), one more loop of two; every index has its own colour.
enc::TViewSpec ShiftedView();

// A timer driven by hand: Tick runs one interval's end at once. Given the test's clock, it
// remembers when it was armed.
class TTestTimer : public forms::TTimer {
  public:
    explicit TTestTimer(forms::TApplication& app, const std::int64_t* now = nullptr)
        : forms::TTimer(app), Now(now) {}
    void Tick() { Fire(); }
    // When the interval armed last ends, on the test's clock.
    std::int64_t Due() const { return ArmedAt + std::int64_t{Interval()} * 1000; }

  protected:
    void Arm() override {
        if (Now) ArmedAt = *Now;
    }
    void Disarm() override {}

  private:
    const std::int64_t* Now;
    std::int64_t ArmedAt = 0;
};

// The names the directory search finds for mask, in the order "Next >>>" walks them.
std::vector<std::string> Listed(const std::string& mask);

// What pixmoor-export printed and its exit status.
struct TRunResult {
    int Status;
    std::string Out;
};
// Runs pixmoor-export with args, for at most 60 seconds.
TRunResult RunExporter(const std::string& args);
