#include "forms/CellCanvas.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace forms {

namespace {

// The zoom steps in order: 1/16, 1/8, 1/4, 1/2, then 1 to 32.
constexpr int kHalvings = 4;
constexpr int kSteps = kHalvings + TZoom::kMaxNum;

int StepOf(TZoom zoom) {
    if (zoom.Den > 1) return kHalvings - static_cast<int>(std::log2(zoom.Den));
    return kHalvings - 1 + zoom.Num;
}

TZoom ZoomOfStep(int step) {
    if (step < kHalvings) return {1, 1 << (kHalvings - step)};
    return {step - kHalvings + 1, 1};
}

std::array<QRgb, 256> OpaqueColours(const QImage& image) {
    std::array<QRgb, 256> colours{};
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < std::min<int>(256, static_cast<int>(table.size())); ++i)
        colours[static_cast<std::size_t>(i)] = table[i] | 0xFF000000;
    return colours;
}

QRgb Blend(QRgb over, QRgb under, int alpha) {
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

// For each screen pixel along one axis, the scene pixel it shows (-1 outside the scene) and the
// pixel of a cell placed at 'at' of length 'length' (-1 outside it).
struct TAxis {
    std::vector<int> Scene;
    std::vector<int> Cell;
    std::vector<int> Onion;
    std::vector<char> GridLine;
};

TAxis MapAxis(int screenPixels, double originDevice, double step, int sceneLength, int cellAt,
              int cellLength, int onionAt, int onionLength, bool grid) {
    TAxis axis;
    const auto n = static_cast<std::size_t>(screenPixels);
    axis.Scene.resize(n);
    axis.Cell.resize(n);
    axis.Onion.resize(n);
    axis.GridLine.resize(n);
    int previous = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const double at = std::floor((static_cast<double>(i) - originDevice) / step);
        const int u = at < 0 || at >= sceneLength ? -1 : static_cast<int>(at);
        axis.Scene[i] = u;
        const int c = u - cellAt, o = u - onionAt;
        axis.Cell[i] = u >= 0 && c >= 0 && c < cellLength ? c : -1;
        axis.Onion[i] = u >= 0 && o >= 0 && o < onionLength ? o : -1;
        axis.GridLine[i] = grid && u >= 0 && u != previous;
        previous = u;
    }
    return axis;
}

} // namespace

std::string TZoom::Percent() const {
    const int hundredths = Num * 10000 / Den;
    std::string text = std::to_string(hundredths / 100);
    if (const int rest = hundredths % 100; rest != 0)
        text += rest % 10 == 0 ? "." + std::to_string(rest / 10)
                               : (rest < 10 ? ".0" : ".") + std::to_string(rest);
    return text + "%";
}

TZoom TZoom::Stepped(int steps) const {
    return ZoomOfStep(std::clamp(StepOf(*this) + steps, 0, kSteps - 1));
}

// The scroll area: its viewport shows the frame; mouse and wheel reach the canvas through it.
class TCellCanvas::TWidget : public QAbstractScrollArea {
  public:
    TWidget(TCellCanvas& canvas, QWidget* parent) : QAbstractScrollArea(parent), Canvas(canvas) {
        viewport()->setMouseTracking(true);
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

    void scrollContentsBy(int, int) override { Canvas.Changed(); }

    void wheelEvent(QWheelEvent* event) override {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            QAbstractScrollArea::wheelEvent(event);
            return;
        }
        event->accept();
        WheelAngle += event->angleDelta().y();
        const int steps = WheelAngle / 120;
        WheelAngle -= steps * 120;
        const QPoint at = event->position().toPoint();
        if (steps != 0)
            Canvas.App.Guard([&] { Canvas.ZoomAround(Canvas.FZoom.Stepped(steps), at); });
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton && event->button() != Qt::MiddleButton) {
            QAbstractScrollArea::mousePressEvent(event);
            return;
        }
        Pressed = event->button();
        PressAt = event->position().toPoint();
        ScrollAtPress = Canvas.ScrollPosition();
        Dragged = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        Canvas.App.Guard([&] {
            if (Pressed != Qt::NoButton) {
                Dragged = Dragged ||
                          (at - PressAt).manhattanLength() >= QApplication::startDragDistance();
                if (Dragged) Canvas.ScrollTo(ScrollAtPress - (at - PressAt));
            }
            if (Canvas.OnHover) Canvas.OnHover(Canvas.PixelAt(at));
        });
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Pressed) return;
        const bool click = Pressed == Qt::LeftButton && !Dragged;
        Pressed = Qt::NoButton;
        if (!click) return;
        Canvas.App.Guard([&] {
            const auto pixel = Canvas.PixelAt(event->position().toPoint());
            if (pixel && Canvas.OnPixelClick) Canvas.OnPixelClick(*pixel);
        });
    }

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
    int WheelAngle = 0;
    Qt::MouseButton Pressed = Qt::NoButton;
    QPoint PressAt;
    QPoint ScrollAtPress;
    bool Dragged = false;
};

TCellCanvas::TCellCanvas(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<TWidget>(*this, parent)) {}

TCellCanvas::TWidget& TCellCanvas::Area() const {
    return static_cast<TWidget&>(*Widget());
}

QWidget* TCellCanvas::Viewport() const {
    return Area().viewport();
}

void TCellCanvas::Changed() {
    FrameValid = false;
    Viewport()->update();
}

void TCellCanvas::SetScene(QSize size, TPlacedCell cell, TPlacedCell onion) {
    const bool resized = size != Scene;
    Scene = size;
    Current = std::move(cell);
    Beneath = std::move(onion);
    if (resized) {
        Relayout();
        Refit();
    }
    Changed();
}

void TCellCanvas::Refit() {
    if (!FFitting) return;
    const TZoom zoom = FitZoom();
    if (zoom == FZoom) return;
    FZoom = zoom;
    Relayout();
    if (OnZoom) OnZoom(this);
}

void TCellCanvas::Clear() {
    SetScene({0, 0}, {}, {});
}

QSize TCellCanvas::ZoomedSize(TZoom zoom) const {
    auto side = [zoom](int length) { return (length * zoom.Num + zoom.Den - 1) / zoom.Den; };
    return {side(Scene.width()), side(Scene.height())};
}

TZoom TCellCanvas::FitZoom() const {
    const QSize room = Area().maximumViewportSize();
    if (Scene.isEmpty() || room.isEmpty()) return {};
    const int whole = std::min(room.width() / Scene.width(), room.height() / Scene.height());
    if (whole >= 1) return {std::min(whole, TZoom::kMaxNum), 1};
    TZoom zoom{1, 2};
    while (zoom.Den < TZoom::kMaxDen) {
        const QSize size = ZoomedSize(zoom);
        if (size.width() <= room.width() && size.height() <= room.height()) break;
        zoom.Den *= 2;
    }
    return zoom;
}

void TCellCanvas::FitToWindow() {
    FFitting = true;
    ApplyZoom(FitZoom(), QPointF(Viewport()->width() / 2.0, Viewport()->height() / 2.0));
}

void TCellCanvas::SetZoom(TZoom zoom) {
    ZoomAround(zoom, QPoint(Viewport()->width() / 2, Viewport()->height() / 2));
}

void TCellCanvas::ZoomAround(TZoom zoom, QPoint around) {
    FFitting = false;
    ApplyZoom(zoom, around);
}

void TCellCanvas::ApplyZoom(TZoom zoom, QPointF around) {
    const QPointF scenePoint = (around - Origin()) / FZoom.Factor();
    const bool changed = !(zoom == FZoom);
    FZoom = zoom;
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
    const int x =
        zoomed.width() <= view.width() ? (view.width() - zoomed.width()) / 2 : -scroll.x();
    const int y =
        zoomed.height() <= view.height() ? (view.height() - zoomed.height()) / 2 : -scroll.y();
    return {static_cast<qreal>(x), static_cast<qreal>(y)};
}

void TCellCanvas::SetCheckerboard(bool on) {
    if (on == FCheckerboard) return;
    FCheckerboard = on;
    Changed();
}

void TCellCanvas::SetGrid(bool on) {
    if (on == FGrid) return;
    FGrid = on;
    Changed();
}

bool TCellCanvas::GridShown() const {
    return FGrid && FZoom.Den == 1 && FZoom.Num >= kGridFromZoom;
}

std::optional<TCanvasPixel> TCellCanvas::PixelAt(QPoint p) const {
    if (Current.Pixels.isNull()) return std::nullopt;
    const QPointF scene = (QPointF(p) - Origin()) / FZoom.Factor();
    const int x = static_cast<int>(std::floor(scene.x())) - Current.At.x();
    const int y = static_cast<int>(std::floor(scene.y())) - Current.At.y();
    if (scene.x() < 0 || scene.y() < 0 || x < 0 || y < 0 || x >= Current.Pixels.width() ||
        y >= Current.Pixels.height())
        return std::nullopt;
    const int index = Current.Pixels.pixelIndex(x, y);
    return TCanvasPixel{x, y, index, Current.Pixels.color(index) | 0xFF000000};
}

const QImage& TCellCanvas::Frame() {
    const qreal scale = Viewport()->devicePixelRatioF();
    if (!FrameValid || FFrame.devicePixelRatio() != scale) ComposeFrame(scale);
    FrameValid = true;
    return FFrame;
}

// The viewport in the screen's pixels: screen pixel x shows scene column
// floor((x - origin) / (zoom * scale)), so every screen pixel takes one cell pixel's colour.
// Rows that show the same scene row over the same checkerboard row are copied.
void TCellCanvas::ComposeFrame(qreal scale) {
    const int width = std::max(1, static_cast<int>(std::ceil(Viewport()->width() * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(Viewport()->height() * scale)));
    if (FFrame.width() != width || FFrame.height() != height)
        FFrame = QImage(width, height, QImage::Format_RGB32);
    FFrame.setDevicePixelRatio(scale);
    const double step = FZoom.Factor() * scale;
    const QPointF origin = Origin() * scale;
    const QImage& cell = Current.Pixels;
    const QImage& onion = Beneath.Pixels;
    const bool grid = GridShown();
    const TAxis across = MapAxis(width, origin.x(), step, Scene.width(), Current.At.x(),
                                 cell.isNull() ? 0 : cell.width(), Beneath.At.x(),
                                 onion.isNull() ? 0 : onion.width(), grid);
    const TAxis down = MapAxis(height, origin.y(), step, Scene.height(), Current.At.y(),
                               cell.isNull() ? 0 : cell.height(), Beneath.At.y(),
                               onion.isNull() ? 0 : onion.height(), grid);
    const std::array<QRgb, 256> colours = OpaqueColours(cell);
    const std::array<QRgb, 256> onionColours = OpaqueColours(onion);
    const QRgb fill = cell.isNull() ? kOutside : colours[Current.Transparent];
    const bool seeThrough = FCheckerboard || !onion.isNull();
    const int square = std::max(1, static_cast<int>(std::lround(kCheckerSquare * scale)));
    const int checkerX = static_cast<int>(std::floor(origin.x()));
    const int checkerY = static_cast<int>(std::floor(origin.y()));

    int lastRow = -2, lastPhase = -1;
    bool lastGrid = false;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(FFrame.scanLine(y));
        const auto yi = static_cast<std::size_t>(y);
        const int row = down.Scene[yi];
        const int phase = FCheckerboard ? ((y - checkerY) / square) & 1 : 0;
        const bool gridRow = down.GridLine[yi];
        if (row == lastRow && phase == lastPhase && gridRow == lastGrid && y > 0) {
            std::memcpy(out, FFrame.constScanLine(y - 1), static_cast<std::size_t>(width) * 4);
            continue;
        }
        lastRow = row;
        lastPhase = phase;
        lastGrid = gridRow;
        if (row < 0) {
            std::fill(out, out + width, kOutside);
            continue;
        }
        const int cellRow = down.Cell[yi], onionRow = down.Onion[yi];
        const uchar* cellLine = cellRow >= 0 ? cell.constScanLine(cellRow) : nullptr;
        const uchar* onionLine = onionRow >= 0 ? onion.constScanLine(onionRow) : nullptr;
        for (int x = 0; x < width; ++x) {
            const auto xi = static_cast<std::size_t>(x);
            if (across.Scene[xi] < 0) {
                out[x] = kOutside;
                continue;
            }
            if (gridRow || across.GridLine[xi]) {
                out[x] = kGridColour;
                continue;
            }
            QRgb c = FCheckerboard
                         ? ((((x - checkerX) / square) & 1) != phase ? kCheckerDark : kCheckerLight)
                         : fill;
            if (onionLine && across.Onion[xi] >= 0) {
                const uchar index = onionLine[across.Onion[xi]];
                if (index != Beneath.Transparent) c = Blend(onionColours[index], c, kOnionAlpha);
            }
            if (cellLine && across.Cell[xi] >= 0) {
                const uchar index = cellLine[across.Cell[xi]];
                if (!seeThrough || index != Current.Transparent) c = colours[index];
            }
            out[x] = c;
        }
    }
}

} // namespace forms
