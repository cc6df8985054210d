#pragma once

#include "forms/Controls.h"

#include <QKeySequence>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace forms {

// A command of a window: a caption, the keys that run it anywhere in the window, and what it
// does. Menus show it; a checkable one keeps a checked state that running it toggles.
class TAction {
  public:
    TAction(TApplication& app, QWidget* window, const std::string& caption,
            const std::vector<QKeySequence>& keys = {}, bool checkable = false);
    ~TAction();
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;

    std::string Caption() const;
    bool Checked() const;
    // Sets the check mark without running the command.
    void SetChecked(bool checked);
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // Runs the command as its key or menu item does; a disabled command does nothing.
    void Execute();
    QAction* Action() const { return A.get(); }

    TNotifyEvent OnExecute;

  private:
    TApplication& App;
    std::unique_ptr<QAction> A;
};

// A menu that pops up on a control at the context-menu request (right click, the menu key).
class TPopupMenu {
  public:
    TPopupMenu(TApplication& app, TControl& owner);
    ~TPopupMenu();
    TPopupMenu(const TPopupMenu&) = delete;
    TPopupMenu& operator=(const TPopupMenu&) = delete;

    void Add(TAction& action);
    void AddSeparator();
    // A submenu whose checkable actions are exclusive: checking one unchecks the others.
    void AddChoices(const std::string& caption, const std::vector<TAction*>& actions);
    QMenu* Menu() const { return M.get(); }
    // Pops the menu up at the owner's top-left corner, as the menu key does wherever the focus is.
    void PopUp();

  private:
    QWidget* Owner;
    std::unique_ptr<QMenu> M;
    std::vector<std::unique_ptr<QMenu>> Submenus;
    std::vector<std::unique_ptr<QActionGroup>> Groups;
};

} // namespace forms
