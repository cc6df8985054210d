#pragma once

#include "forms/Application.h"
#include "forms/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace forms {

// A top-level window holding controls. Controls are kept in creation order and destroyed in the
// reverse order, children before their parents.
class TForm {
  public:
    explicit TForm(TApplication& app);
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    QWidget* Window() const { return W.get(); }
    TApplication& Application() const { return App; }

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    // Outer position and size, frame included, as the window manager reports them once shown.
    void SetOuterBounds(int left, int top, int width, int height);
    void Show();

    // Creates a control of type T under parent (null: the window itself) and keeps it.
    template <typename T> T& Add(const std::string& name, TControl* parent = nullptr) {
        auto control = std::make_unique<T>(App, name, parent ? parent->Widget() : W.get());
        T& ref = *control;
        Controls.push_back(std::move(control));
        return ref;
    }

    // Files dropped on the window, full local names in the order of the drag. While set, the
    // window accepts drags that carry local files only, and nothing else.
    std::function<void(const std::vector<std::string>&)> OnDropFiles;

    // Asked when the window is to close (by the user, or close()): false keeps it open. What it
    // raises is shown as any error is, and keeps the window open.
    std::function<bool()> OnCloseQuery;

    // The control called name, or null.
    TControl* FindControl(const std::string& name) const;
    const std::vector<std::unique_ptr<TControl>>& AllControls() const { return Controls; }

  private:
    class TWindow;
    TApplication& App;
    std::unique_ptr<QWidget> W;
    std::vector<std::unique_ptr<TControl>> Controls;
};

} // namespace forms
