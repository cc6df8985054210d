// The cell window's canvas: the pixel view on a scroll area, centred when the zoomed scene is
// smaller than the viewport, with the onion skin beneath the cell and the grid over it.

#include "forms/CellCanvas.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace forms {

// The scroll area: its viewport shows the frame; mouse and wheel reach the canvas through it.
class TCellCanvas::TWidget : public QAbstractScrollArea {
  public:
    // Runs before the canvas's base class is constructed, so it may store the reference to the
    // canvas but must not use it.
    TWidget(TCellCanvas& canvas, QWidget* parent) : QAbstractScrollArea(parent), Canvas(canvas) {
        // Without tracking, Qt sends moves only while a button is held, and OnHover would miss a
        // plain pointer.
        viewport()->setMouseTracking(true);
        // The frame covers the whole viewport in opaque pixels: the scroll area's own fill of
        // its background before each paint would only be painted over (a third of a repaint).
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::StrongFocus);
        horizontalScrollBar()->setSingleStep(16);
        verticalScrollBar()->setSingleStep(16);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        Canvas.App.Guard([this] { QPainter(viewport()).drawImage(QPointF(0, 0), Canvas.Frame()); });
    }

    void resizeEvent(QResizeEvent*) override {
        Canvas.App.Guard([this] {
            Canvas.Relayout();
            Canvas.Refit();
        });
    }

    // Reached when a bar's value changes, whether by the user or by ScrollTo, so ScrollTo need not
    // call Changed itself.
    void scrollContentsBy(int, int) override { Canvas.Changed(); }

    void wheelEvent(QWheelEvent* event) override {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QAbstractScrollArea::wheelEvent(event);
            return;
        }
        event->accept();
        Canvas.WheelZoom(*event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
            QAbstractScrollArea::mousePressEvent(event);
            return;
        }
        // A left or middle press only records where it began; the moves and the release decide
        // whether it was a drag or a click.
        Pressed = event->button();
        PressAt = event->position().toPoint();
        ScrollAtPress = Canvas.ScrollPosition();
        Dragged = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        Canvas.App.Guard([&] {
            if (Pressed != Qt::NoButton) {
                // Once set, Dragged stays set until the next press, so a drag that returns to its
                // start does not end as a click.
                Dragged = Dragged ||
                          (at - PressAt).manhattanLength() >= QApplication::startDragDistance();
                // Measured from the press, not from the last move, so clamping at an edge adds up
                // no error: scroll 40 at the press and a move 30 pixels left give 70.
                if (Dragged) Canvas.ScrollTo(ScrollAtPress - (at - PressAt));
            }
            if (Canvas.OnHover) Canvas.OnHover(Canvas.PixelAt(at));
        });
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Pressed) return;
        const bool click = Pressed == Qt::LeftButton && !Dragged;
        // Reset before the handler runs, so an error or a dialog raised there leaves no drag under
        // way.
        Pressed = Qt::NoButton;
        if (!click) return;
        Canvas.App.Guard([&] {
            const auto pixel = Canvas.PixelAt(event->position().toPoint());
            if (pixel && Canvas.OnPixelClick) Canvas.OnPixelClick(*pixel);
        });
    }

    // Qt sends this in place of the second press, so Pressed stays empty and the second release is
    // ignored: a double click gives one OnPixelClick, then OnDblClick.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        Canvas.App.Guard([this] {
            if (Canvas.OnDblClick) Canvas.OnDblClick(&Canvas);
        });
    }

    void leaveEvent(QEvent*) override {
        Canvas.App.Guard([this] {
            if (Canvas.OnHover) Canvas.OnHover(std::nullopt);
        });
    }

  private:
    TCellCanvas& Canvas;
    Qt::MouseButton Pressed = Qt::NoButton;
    QPoint PressAt;
    QPoint ScrollAtPress;
    bool Dragged = false;
};

TCellCanvas::TCellCanvas(TApplication& app, std::string name, QWidget* parent)
    : TPixelView(app, std::move(name), std::make_unique<TWidget>(*this, parent),
                 {{1, TZoom::kMaxDen}, {TZoom::kMaxNum, 1}}) {}

TCellCanvas::TWidget& TCellCanvas::Area() const {
    return static_cast<TWidget&>(*Widget());
}

QWidget* TCellCanvas::Viewport() const {
    return Area().viewport();
}

void TCellCanvas::SetScene(QSize size, TPlacedCell cell, TPlacedCell onion) {
    // A scene of the same size keeps its zoom and scroll position; only a new size needs new
    // ranges and a new fit.
    const bool resized = size != Scene;
    Scene = size;
    FCell = std::move(cell);
    FOnion = std::move(onion);
    if (resized) {
        Relayout();
        Refit();
    }
    Changed();
}

void TCellCanvas::Refit() {
    if (!FFitting) return;
    const TZoom zoom = FitZoom();
    // Relayout may show or hide a bar and so resize the viewport, which calls Refit again; an
    // unchanged zoom ends that round.
    if (zoom == FZoom) return;
    FZoom = zoom;
    Relayout();
    if (OnZoom) OnZoom(this);
}

void TCellCanvas::Clear() {
    SetScene({0, 0}, {}, {});
}

QSize TCellCanvas::ZoomedSize(TZoom zoom) const {
    // Rounds up so that a partly covered last pixel still has room: 5 pixels at 1/2 take (5 + 1) /
    // 2 = 3. A length of 0 stays 0.
    auto side = [zoom](int length) { return (length * zoom.Num + zoom.Den - 1) / zoom.Den; };
    return {side(Scene.width()), side(Scene.height())};
}

QSize TCellCanvas::Room() const {
    // The viewport's size as if no scroll bar were shown, so bars coming and going do not alter
    // it.
    return Area().maximumViewportSize();
}

void TCellCanvas::FitToWindow() {
    FFitting = true;
    // Calls ApplyZoom directly, since ZoomAround would turn the fitting off again.
    ApplyZoom(FitZoom(), QPointF(Viewport()->width() / 2.0, Viewport()->height() / 2.0));
}

void TCellCanvas::SetZoom(TZoom zoom) {
    ZoomAround(zoom, QPoint(Viewport()->width() / 2, Viewport()->height() / 2));
}

void TCellCanvas::ZoomAround(TZoom zoom, QPointF around) {
    FFitting = false;
    ApplyZoom(zoom, around);
}

void TCellCanvas::ApplyZoom(TZoom zoom, QPointF around) {
    zoom = ClampZoom(zoom);
    // Taken before FZoom changes, since Origin and the factor must both belong to the old zoom. At
    // zoom 2 with origin -60, viewport position 100 is scene position 80; at zoom 4 the scroll
    // becomes 80 * 4 - 100 = 220, which keeps it under the pointer.
    const QPointF scenePoint = (around - Origin()) / FZoom.Factor();
    const bool changed = !(zoom == FZoom);
    FZoom = zoom;
    // The ranges must be set before scrolling, as a bar cuts a value to its current range.
    Relayout();
    const QPointF target = scenePoint * FZoom.Factor() - around;
    ScrollTo(QPoint(static_cast<int>(std::lround(target.x())),
                    static_cast<int>(std::lround(target.y()))));
    Changed();
    if (changed && OnZoom) OnZoom(this);
}

// The scroll bars' ranges for the zoomed scene; Qt shows a bar only where its range is not
// empty, which may narrow the viewport and bring us here again.
void TCellCanvas::Relayout() {
    const QSize zoomed = ZoomedSize(FZoom);
    const QSize view = Viewport()->size();
    QScrollBar* h = Area().horizontalScrollBar();
    QScrollBar* v = Area().verticalScrollBar();
    h->setRange(0, std::max(0, zoomed.width() - view.width()));
    h->setPageStep(std::max(1, view.width()));
    v->setRange(0, std::max(0, zoomed.height() - view.height()));
    v->setPageStep(std::max(1, view.height()));
    Changed();
}

QPoint TCellCanvas::ScrollPosition() const {
    return {Area().horizontalScrollBar()->value(), Area().verticalScrollBar()->value()};
}

QPoint TCellCanvas::MaxScroll() const {
    return {Area().horizontalScrollBar()->maximum(), Area().verticalScrollBar()->maximum()};
}

void TCellCanvas::ScrollTo(QPoint position) {
    Area().horizontalScrollBar()->setValue(position.x());
    Area().verticalScrollBar()->setValue(position.y());
}

QPointF TCellCanvas::Origin() const {
    const QSize zoomed = ZoomedSize(FZoom);
    const QSize view = Viewport()->size();
    const QPoint scroll = ScrollPosition();
    // Each axis is placed by itself: a zoomed width of 300 in a view of 500 starts at 100, while
    // one of 800 scrolled by 120 starts at -120.
    const int x =
        zoomed.width() <= view.width() ? (view.width() - zoomed.width()) / 2 : -scroll.x();
    const int y =
        zoomed.height() <= view.height() ? (view.height() - zoomed.height()) / 2 : -scroll.y();
    return {static_cast<qreal>(x), static_cast<qreal>(y)};
}

void TCellCanvas::SetGrid(bool on) {
    if (on == FGrid) return;
    FGrid = on;
    Changed();
}

bool TCellCanvas::GridShown() const {
    // The grid needs a whole-number zoom that is large enough; FGrid keeps the choice meanwhile,
    // so the grid returns on zooming in.
    return FGrid && FZoom.Den == 1 && FZoom.Num >= kGridFromZoom;
}

// The whole viewport in the screen's pixels, the scene where the scroll position puts it.
void TCellCanvas::ComposeFrame(qreal scale) {
    // Rounded up so that a fractional scale leaves no bare strip at the edge: 801 * 1.25 = 1001.25
    // gives 1002. At least 1, because an image with an empty side is null and cannot be painted
    // on.
    const int width = std::max(1, static_cast<int>(std::ceil(Viewport()->width() * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(Viewport()->height() * scale)));
    if (FFrame.width() != width || FFrame.height() != height)
        FFrame = QImage(width, height, QImage::Format_RGB32);
    // Makes paintEvent draw the image at the viewport's logical size; set each time, as a new
    // image starts at ratio 1.
    FFrame.setDevicePixelRatio(scale);
    TFrameSpec spec = FrameSpec(scale);
    spec.Onion = &FOnion;
    spec.Grid = GridShown();
    // Qualified because the plain name would find this member instead of the free function.
    forms::ComposeFrame(spec, FFrame);
}

} // namespace forms
