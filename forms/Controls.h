#pragma once

#include "forms/Application.h"

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QPushButton;
class QCheckBox;
class QLabel;
class QGroupBox;
class QScrollBar;

namespace forms {

class TControl;
using TNotifyEvent = std::function<void(TControl* sender)>;

enum class TAlignment { taLeftJustify, taRightJustify };

// The base of every control: a named Qt widget with bounds and an enabled state. The control owns
// its widget; the form destroys controls children-first, so Qt never deletes one behind us.
class TControl {
  public:
    virtual ~TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string Name;
    QWidget* Widget() const { return W.get(); }

    void SetBounds(int left, int top, int width, int height);
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Puts the control in or out of the keyboard's tab order.
    void SetTabStop(bool tabStop);

  protected:
    TControl(TApplication& app, std::string name, std::unique_ptr<QWidget> widget);
    TApplication& App;

  private:
    std::unique_ptr<QWidget> W;
};

// A push button. Space or Enter on a focused button clicks it.
class TButton : public TControl {
  public:
    TButton(TApplication& app, std::string name, QWidget* parent);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // Clicks the button as a user would; disabled buttons ignore it.
    void Click();
    TNotifyEvent OnClick;

  private:
    QPushButton* Button() const;
};

class TCheckBox : public TControl {
  public:
    TCheckBox(TApplication& app, std::string name, QWidget* parent);
    void SetCaption(const std::string& caption);
    bool Checked() const;
    void SetChecked(bool checked);

  private:
    QCheckBox* Box() const;
};

// A label. With automatic sizing on, it takes the size of its text whenever the caption or the
// font changes, keeping its right edge when right-aligned and its left edge otherwise; with it
// off (the default) it keeps the bounds it is given.
class TLabel : public TControl {
  public:
    TLabel(TApplication& app, std::string name, QWidget* parent);
    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void SetAlignment(TAlignment alignment);
    TAlignment Alignment() const { return FAlignment; }
    void SetAutoSize(bool autoSize);
    // Widens the label, if it must, so that text fits: toward the left when it is right-aligned,
    // toward the right otherwise. For value fields, whose automatic sizing is off.
    void FitWidthTo(const std::string& text);
    // The width text takes in the label's font.
    int TextWidth(const std::string& text) const;

  protected:
    TLabel(TApplication& app, std::string name, std::unique_ptr<QLabel> label);

  private:
    QLabel* Label() const;
    void AdjustBounds();
    TAlignment FAlignment = TAlignment::taLeftJustify;
    bool FAutoSize = false;
};

// A one-line label in a layout whose text never widens its window: text that does not fit is cut
// at the end with an ellipsis, and the whole of it shows as the tooltip. Caption() is the whole
// text.
class TElidedLabel : public TLabel {
  public:
    TElidedLabel(TApplication& app, std::string name, QWidget* parent);
};

class TGroupBox : public TControl {
  public:
    TGroupBox(TApplication& app, std::string name, QWidget* parent);
    void SetCaption(const std::string& caption);
};

// The error a scroll bar raises for a range it cannot take.
class EScrollBarError : public std::runtime_error {
  public:
    EScrollBarError() : std::runtime_error("Scrollbar property out of range") {}
};

// A horizontal scroll bar that keeps minimum, maximum and position itself; the Qt widget only
// mirrors them. Every change of the position, by the program or by the user, runs OnChange at
// once, inside the call that changed it. One arrow click or click beside the thumb moves by 1, as
// does a key when it has the focus: Left and Up back, Right and Down forward. A focused scroll bar
// shows a dotted focus mark.
class TScrollBar : public TControl {
  public:
    TScrollBar(TApplication& app, std::string name, QWidget* parent);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }

    // A maximum below the minimum raises EScrollBarError and changes nothing; one below the
    // position moves the position to it (with its change event).
    void SetMax(int max);
    // Brought into Min..Max first; an unchanged position fires nothing.
    void SetPosition(int position);
    // Moves the position as the user's click does: OnScroll, then the change.
    void Scroll(int position);

    TNotifyEvent OnChange;
    // Runs before OnChange when the user, not the program, moves the position.
    TNotifyEvent OnScroll;

  private:
    class TWidget;
    QScrollBar* Bar() const;
    void Mirror();
    void UserMoved(int value);

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
};

} // namespace forms
