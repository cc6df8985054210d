#include "forms/Form.h"

#include <QWidget>

namespace forms {

namespace {

// The usual frame of a desktop window: a border of 8 pixels and a title bar of 30.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 38;

} // namespace

TForm::TForm(TApplication& app) : App(app), W(std::make_unique<QWidget>()) {
    W->setWindowTitle(QString::fromStdString(app.Title));
}

TForm::~TForm() {
    while (!Controls.empty())
        Controls.pop_back();
}

void TForm::SetCaption(const std::string& caption) {
    W->setWindowTitle(QString::fromStdString(caption));
}

std::string TForm::Caption() const {
    return W->windowTitle().toStdString();
}

void TForm::SetOuterBounds(int left, int top, int width, int height) {
    W->move(left, top);
    W->resize(width - kFrameWidth, height - kFrameHeight);
}

void TForm::Show() {
    W->show();
}

TControl* TForm::FindControl(const std::string& name) const {
    for (const auto& c : Controls)
        if (c->Name == name) return c.get();
    return nullptr;
}

} // namespace forms
