/*
 * Wraps Qt widgets as named controls whose callbacks are plain function members. Each control
 * builds its widget in its constructor and hands it to TControl, which owns it; typed accessors
 * cast it back for the control's own methods. Button clicks and scroll moves come in as Qt signals
 * and reach the callbacks inside App.Guard. The scroll bar alone holds state of its own and pushes
 * it to its widget with signals blocked, so a signal from that widget means the user moved it.
 */
#include "forms/Controls.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace forms {

namespace {

// Asks its layout for no width of its own and paints as much of its text as fits.
class TElidingLabel : public QLabel {
  public:
    explicit TElidingLabel(QWidget* parent) : QLabel(parent) {
        // Ignored makes the layout disregard the text's width when it shares out space; the zero
        // widths in both hints below keep a long text from setting a minimum for the window.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

  protected:
    // The text is cut here, not in the caption, because the width is known only once the layout
    // has run. The stored text stays whole, so comparing it with the cut one tells whether a
    // tooltip is needed; an empty tooltip removes an earlier one.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        setToolTip(shown == text() ? QString() : text());
        painter.drawText(area, static_cast<int>(alignment()), shown);
    }
};

// A push button that Enter clicks as Space does when it has the focus.
class TPushButtonWidget : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // Enter on the numeric pad carries KeypadModifier, so that one is masked out. Enter with
        // Shift, Ctrl or Alt, like every other key, keeps Qt's handling.
        if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
            QPushButton::keyPressEvent(event);
            return;
        }
        event->accept();
        // A held Enter clicks once: its repeats are accepted, so they go no further, but do
        // nothing.
        if (!event->isAutoRepeat()) click();
    }
};

} // namespace

// --- TControl ---

TControl::TControl(TApplication& app, std::string name, std::unique_ptr<QWidget> widget)
    : Name(std::move(name)), App(app), W(std::move(widget)) {
    W->setObjectName(QString::fromStdString(Name));
}

// Defined here because the header only declares QWidget, and deleting the owned widget needs the
// complete type.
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
    // StrongFocus takes the focus by Tab and by mouse click; NoFocus refuses both, so a control
    // out of the tab order does not take the focus when clicked either.
    W->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

// --- TButton ---

TButton::TButton(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<TPushButtonWidget>(parent)) {
    // Mouse, keyboard and Click() all arrive through this signal. OnClick is looked up at each
    // click, so it may be set, replaced or left empty after construction.
    QObject::connect(Button(), &QPushButton::clicked, [this] {
        App.Guard([this] {
            if (OnClick) OnClick(this);
        });
    });
}

QPushButton* TButton::Button() const {
    // The cast is unchecked and relies on the constructor having passed a QPushButton; the other
    // typed accessors rest on the same rule.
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
    : TLabel(app, std::move(name), std::make_unique<QLabel>(parent)) {}

TLabel::TLabel(TApplication& app, std::string name, std::unique_ptr<QLabel> label)
    : TControl(app, std::move(name), std::move(label)) {
    Label()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

TElidedLabel::TElidedLabel(TApplication& app, std::string name, QWidget* parent)
    : TLabel(app, std::move(name), std::make_unique<TElidingLabel>(parent)) {}

QLabel* TLabel::Label() const {
    return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    // An unchanged caption stops here, so it does not resize an automatically sized label either.
    if (Label()->text() == text) return;
    Label()->setText(text);
    if (FAutoSize) AdjustBounds();
}

void TLabel::SetAutoSize(bool autoSize) {
    FAutoSize = autoSize;
    if (FAutoSize) AdjustBounds();
}

int TLabel::TextWidth(const std::string& text) const {
    return QFontMetrics(Label()->font()).horizontalAdvance(QString::fromStdString(text));
}

// The size of the text, with the edge that the alignment anchors kept where it is.
void TLabel::AdjustBounds() {
    const QRect old = Label()->geometry();
    const QFontMetrics metrics(Label()->font());
    const int width = metrics.horizontalAdvance(Label()->text());
    // QRect::right() is the last pixel inside, hence the + 1. A right-aligned label at left 100,
    // width 50 has right() 149; for a text 30 wide the new left is 149 + 1 - 30 = 120, and the
    // label still ends at 149.
    const int left =
        FAlignment == TAlignment::taRightJustify ? old.right() + 1 - width : old.left();
    Label()->setGeometry(left, old.top(), width, metrics.height());
}

void TLabel::FitWidthTo(const std::string& text) {
    const QRect old = Label()->geometry();
    const int width = TextWidth(text);
    // The label only grows. A field fitted to its widest value keeps that width when shorter
    // values follow.
    if (width <= old.width()) return;
    const int left =
        FAlignment == TAlignment::taRightJustify ? old.right() + 1 - width : old.left();
    Label()->setGeometry(left, old.top(), width, old.height());
}

std::string TLabel::Caption() const {
    return Label()->text().toStdString();
}

void TLabel::SetAlignment(TAlignment alignment) {
    const Qt::Alignment horizontal =
        alignment == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    Label()->setAlignment(horizontal | Qt::AlignTop);
    // Remembered for the next resize, which picks the edge to keep from it; the present bounds do
    // not move.
    FAlignment = alignment;
}

// --- TGroupBox ---

TGroupBox::TGroupBox(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QGroupBox>(parent)) {}

void TGroupBox::SetCaption(const std::string& caption) {
    static_cast<QGroupBox*>(Widget())->setTitle(QString::fromStdString(caption));
}

// --- TScrollBar ---

// The horizontal bar's keys, which Qt maps with Up forward and Down back; Page Up and Page Down
// page the focused bar back and forward, before the window's keys of the same name; and its
// focus mark, which the classic style does not draw on a scroll bar.
class TScrollBar::TWidget : public QScrollBar {
  public:
    explicit TWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

  protected:
    bool event(QEvent* event) override {
        // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
        // makes the key arrive as an ordinary key press, handled below. The type is tested first
        // because the cast holds only for key events.
        if (event->type() == QEvent::ShortcutOverride &&
            IsPageKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QScrollBar::event(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (IsPageKey(event)) {
            // triggerAction changes the widget's value, so keys report through valueChanged and
            // take the same path as a mouse click.
            triggerAction(event->key() == Qt::Key_PageUp ? SliderPageStepSub : SliderPageStepAdd);
            event->accept();
            return;
        }
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
        }
        event->accept();
    }

    static bool IsPageKey(const QKeyEvent* event) {
        return event->modifiers() == Qt::NoModifier &&
               (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    }

    // The menu key's context menu is the window's (some platforms send it to the focused widget
    // before the key); the mouse's is the bar's own.
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (event->reason() == QContextMenuEvent::Keyboard) {
            // An ignored context menu event goes on to the parent widget.
            event->ignore();
            return;
        }
        QScrollBar::contextMenuEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        QScrollBar::focusInEvent(event);
        // Requests a repaint so that the focus mark appears; focusOutEvent does the same to remove
        // it.
        update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QScrollBar::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) return;
        QPainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Set after initFrom, which fills in the whole widget's rectangle. The mark lies one pixel
        // inside each edge, over what the base class has painted.
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
};

TScrollBar::TScrollBar(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<TWidget>(parent)) {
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
    // Without the blocker, lowering the range below the widget's value would emit valueChanged and
    // pass for a user's move, running OnScroll. The range goes first because setValue clamps to
    // the range in force.
    const QSignalBlocker blocker(Bar());
    Bar()->setRange(FMin, FMax);
    Bar()->setValue(FPosition);
}

void TScrollBar::SetMax(int max) {
    // Tested before anything is stored, so a refused maximum leaves the control as it was.
    if (max < FMin) throw EScrollBarError();
    FMax = max;
    Mirror();
    // With position 70 and a new maximum of 40, Mirror has already brought the widget to 40 while
    // FPosition is still 70; SetPosition then sees a difference, stores 40 and runs OnChange.
    if (FPosition > FMax) SetPosition(FMax);
}

void TScrollBar::SetPosition(int position) {
    position = std::clamp(position, FMin, FMax);
    if (position == FPosition) return;
    // Stored and mirrored before OnChange, so the handler reads the new position. A handler that
    // sets the same position again ends at the test above.
    FPosition = position;
    Mirror();
    if (OnChange) OnChange(this);
}

void TScrollBar::Scroll(int position) {
    UserMoved(position);
}

void TScrollBar::UserMoved(int value) {
    // The value is compared after clamping: at position 100 with maximum 100, Scroll(500) runs
    // neither callback.
    if (std::clamp(value, FMin, FMax) == FPosition) return;
    // OnScroll still reads the old position. SetPosition clamps the value again, so a range
    // changed by the handler is respected.
    if (OnScroll) OnScroll(this);
    SetPosition(value);
}

} // namespace forms
