/*
 * Turns a key press, a menu click or a call to Execute into one signal, QAction::triggered, whose
 * handler runs OnExecute inside App.Guard. Menus show the very QAction that the window holds, so a
 * change to its enabled or checked state appears there without further calls. The actions belong
 * to their TAction, not to the menus they are added to.
 */
#include "forms/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

namespace forms {

// --- TAction ---

TAction::TAction(TApplication& app, QWidget* window, const std::string& caption,
                 const std::vector<QKeySequence>& keys, bool checkable)
    : App(app), A(std::make_unique<QAction>(QString::fromStdString(caption))) {
    A->setShortcuts(QList<QKeySequence>(keys.begin(), keys.end()));
    A->setShortcutContext(Qt::WindowShortcut);
    A->setCheckable(checkable);
    // Makes the shortcuts work even when no menu holds the action.
    window->addAction(A.get());
    QObject::connect(A.get(), &QAction::triggered, [this] {
        App.Guard([this] {
            if (OnExecute) OnExecute(nullptr);
        });
    });
}

TAction::~TAction() = default;

std::string TAction::Caption() const {
    return A->text().toStdString();
}

bool TAction::Checked() const {
    return A->isChecked();
}

void TAction::SetChecked(bool checked) {
    // Emits toggled but not triggered, so OnExecute stays silent.
    A->setChecked(checked);
}

void TAction::SetEnabled(bool enabled) {
    A->setEnabled(enabled);
}

bool TAction::Enabled() const {
    return A->isEnabled();
}

void TAction::Execute() {
    A->trigger();
}

// --- TPopupMenu ---

TPopupMenu::TPopupMenu(TApplication&, TControl& owner)
    : Owner(owner.Widget()), M(std::make_unique<QMenu>()) {
    QWidget* w = owner.Widget();
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the menu as context object, the connection ends with the menu even if the widget lives
    // on.
    QObject::connect(w, &QWidget::customContextMenuRequested, M.get(),
                     [this, w](const QPoint& at) { M->popup(w->mapToGlobal(at)); });
}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::PopUp() {
    M->popup(Owner->mapToGlobal(QPoint(0, 0)));
}

void TPopupMenu::Add(TAction& action) {
    M->addAction(action.Action());
}

void TPopupMenu::AddSeparator() {
    M->addSeparator();
}

void TPopupMenu::AddChoices(const std::string& caption, const std::vector<TAction*>& actions) {
    auto submenu = std::make_unique<QMenu>(QString::fromStdString(caption));
    auto group = std::make_unique<QActionGroup>(nullptr);
    group->setExclusive(true);
    for (TAction* action : actions) {
        group->addAction(action->Action());
        submenu->addAction(action->Action());
    }
    // addMenu takes no ownership, so the vectors keep the submenu and its group alive.
    M->addMenu(submenu.get());
    Submenus.push_back(std::move(submenu));
    Groups.push_back(std::move(group));
}

} // namespace forms
