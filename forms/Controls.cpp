#include "forms/Controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

namespace forms {

// --- TControl ---

TControl::TControl(TApplication& app, std::string name, std::unique_ptr<QWidget> widget)
    : Name(std::move(name)), App(app), W(std::move(widget)) {
    W->setObjectName(QString::fromStdString(Name));
}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
    W->setGeometry(left, top, width, height);
}

void TControl::SetEnabled(bool enabled) {
    W->setEnabled(enabled);
}

bool TControl::Enabled() const {
    return W->isEnabled();
}

void TControl::SetTabStop(bool tabStop) {
    W->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

// --- TButton ---

TButton::TButton(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QPushButton>(parent)) {
    QObject::connect(Button(), &QPushButton::clicked, [this] {
        App.Guard([this] {
            if (OnClick) OnClick(this);
        });
    });
}

QPushButton* TButton::Button() const {
    return static_cast<QPushButton*>(Widget());
}

void TButton::SetCaption(const std::string& caption) {
    Button()->setText(QString::fromStdString(caption));
}

std::string TButton::Caption() const {
    return Button()->text().toStdString();
}

void TButton::Click() {
    Button()->click();
}

// --- TCheckBox ---

TCheckBox::TCheckBox(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QCheckBox>(parent)) {}

QCheckBox* TCheckBox::Box() const {
    return static_cast<QCheckBox*>(Widget());
}

void TCheckBox::SetCaption(const std::string& caption) {
    Box()->setText(QString::fromStdString(caption));
}

bool TCheckBox::Checked() const {
    return Box()->isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    Box()->setChecked(checked);
}

// --- TLabel ---

TLabel::TLabel(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QLabel>(parent)) {
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QLabel* TLabel::Label() const {
    return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(const std::string& caption) {
    Label()->setText(QString::fromStdString(caption));
}

std::string TLabel::Caption() const {
    return Label()->text().toStdString();
}

void TLabel::SetAlignment(TAlignment alignment) {
    const Qt::Alignment horizontal =
        alignment == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    Label()->setAlignment(horizontal | Qt::AlignTop);
}

// --- TGroupBox ---

TGroupBox::TGroupBox(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QGroupBox>(parent)) {}

void TGroupBox::SetCaption(const std::string& caption) {
    static_cast<QGroupBox*>(Widget())->setTitle(QString::fromStdString(caption));
}

// --- TScrollBar ---

TScrollBar::TScrollBar(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QScrollBar>(Qt::Horizontal, parent)) {
    Bar()->setSingleStep(1);
    Bar()->setPageStep(1);
    Mirror();
    QObject::connect(Bar(), &QScrollBar::valueChanged,
                     [this](int value) { App.Guard([this, value] { UserMoved(value); }); });
}

QScrollBar* TScrollBar::Bar() const {
    return static_cast<QScrollBar*>(Widget());
}

// Shows our range and position on the widget without letting it report them back.
void TScrollBar::Mirror() {
    const QSignalBlocker blocker(Bar());
    Bar()->setRange(FMin, FMax);
    Bar()->setValue(FPosition);
}

void TScrollBar::SetMax(int max) {
    if (max < FMin) throw EScrollBarError();
    FMax = max;
    Mirror();
    if (FPosition > FMax) SetPosition(FMax);
}

void TScrollBar::SetMin(int min) {
    if (min > FMax) throw EScrollBarError();
    FMin = min;
    Mirror();
    if (FPosition < FMin) SetPosition(FMin);
}

void TScrollBar::SetPosition(int position) {
    position = std::clamp(position, FMin, FMax);
    if (position == FPosition) return;
    FPosition = position;
    Mirror();
    if (OnChange) OnChange(this);
}

void TScrollBar::UserMoved(int value) {
    SetPosition(value);
}

} // namespace forms
