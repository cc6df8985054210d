/*
 * Turns an indexed picture into screen pixels at a zoom and maps screen points back to picture
 * pixels. A paint takes its image from Frame, which calls the view's own ComposeFrame only when
 * Changed has marked the frame stale or the screen scale differs; FrameSpec supplies the measures
 * in device pixels. The free ComposeFrame then maps both axes once and fills the rows from those
 * tables. Wheel events add up to whole notches, which move the zoom along a fixed ladder of steps
 * before ZoomAround clamps it to the view's range.
 */
#include "forms/PixelView.h"

#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace forms {

namespace {

// The zoom steps in order: 1/16, 1/8, 1/4, 1/2, then 1 to 32.
constexpr int kHalvings = 4;
constexpr int kSteps = kHalvings + TZoom::kMaxNum;

// Places a zoom on the ladder: 1/16 is step 0, 1/2 is step 3, 1 is step 4 and 32 is step 35. The
// logarithm is exact only for denominators that are powers of two. ZoomOfStep is the inverse.
int StepOf(TZoom zoom) {
    if (zoom.Den > 1) return kHalvings - static_cast<int>(std::log2(zoom.Den));
    return kHalvings - 1 + zoom.Num;
}

TZoom ZoomOfStep(int step) {
    if (step < kHalvings) return {1, 1 << (kHalvings - step)};
    return {step - kHalvings + 1, 1};
}

// A picture's colour table as 256 opaque colours; those past its end black.
std::array<QRgb, 256> OpaqueColours(const QImage& image) {
    // Has an entry for every value of a byte, so a pixel's index needs no range check even when
    // the table is shorter.
    std::array<QRgb, 256> colours{};
    const QList<QRgb> table = image.colorTable();
    for (int i = 0; i < std::min<int>(256, static_cast<int>(table.size())); ++i)
        colours[static_cast<std::size_t>(i)] = table[i] | 0xFF000000;
    return colours;
}

// Adding 127 before the division rounds to the nearest value: at alpha 96, white over black gives
// (255 * 96 + 127) / 255 = 96.
QRgb Blend(QRgb over, QRgb under, int alpha) {
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

// A length of 0 makes MapAxis give -1 throughout, so the pixels of an absent picture are never
// read.
int Width(const TPlacedCell* cell) {
    return cell && !cell->Pixels.isNull() ? cell->Pixels.width() : 0;
}

int Height(const TPlacedCell* cell) {
    return cell && !cell->Pixels.isNull() ? cell->Pixels.height() : 0;
}

// For each frame pixel along one axis, the scene pixel it shows (-1 outside the scene), the
// pixels of the cell and of the onion skin (-1 outside them), and whether a grid line runs there.
struct TAxis {
    std::vector<int> Scene;
    std::vector<int> Cell;
    std::vector<int> Onion;
    std::vector<char> GridLine;
};

// With origin 3 and step 2, frame pixels 0 to 2 lie before the scene (-1), 3 and 4 show scene
// pixel 0, and 5 and 6 show pixel 1. At step 0.5 every second scene pixel is skipped.
TAxis MapAxis(int framePixels, double origin, double step, int sceneLength, int cellAt,
              int cellLength, int onionAt, int onionLength, bool grid) {
    TAxis axis;
    const auto n = static_cast<std::size_t>(framePixels);
    axis.Scene.resize(n);
    axis.Cell.resize(n);
    axis.Onion.resize(n);
    axis.GridLine.resize(n);
    int previous = -1;
    for (std::size_t i = 0; i < n; ++i) {
        // Truncation instead of floor would turn -0.5 into 0 and smear the first scene pixel
        // beyond the scene's edge.
        const double at = std::floor((static_cast<double>(i) - origin) / step);
        const int u = at < 0 || at >= sceneLength ? -1 : static_cast<int>(at);
        axis.Scene[i] = u;
        const int c = u - cellAt, o = u - onionAt;
        axis.Cell[i] = u >= 0 && c >= 0 && c < cellLength ? c : -1;
        axis.Onion[i] = u >= 0 && o >= 0 && o < onionLength ? o : -1;
        // The line takes the first frame pixel of each scene pixel. At a step of 1 or less that is
        // every frame pixel in the scene, so the lines would cover the picture.
        axis.GridLine[i] = grid && u >= 0 && u != previous;
        previous = u;
    }
    return axis;
}

} // namespace

std::string TZoom::Percent() const {
    // Whole hundredths of a percent avoid floating-point digits: 1/16 gives 625, hence 6.25%, and
    // 1/8 gives 1250, hence 12.5%.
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

TZoom TZoomRange::Clamp(TZoom zoom) const {
    if (zoom.Factor() < Least.Factor()) return Least;
    if (zoom.Factor() > Most.Factor()) return Most;
    return zoom;
}

TZoom FitZoom(QSize scene, QSize room, TZoomRange range) {
    if (scene.isEmpty() || room.isEmpty()) return range.Least;
    // The tighter side decides: a 100 x 50 scene in a 300 x 200 room gives min(3, 4) = 3. A result
    // of 0 means the scene is larger than the room.
    const int whole = std::min(room.width() / scene.width(), room.height() / scene.height());
    if (whole >= 1) return range.Clamp({whole, 1});
    // Rounds up, since a partly covered last pixel still takes room. A 100 x 50 scene in a 40 x 40
    // room fails at 1/2 (50 wide) and fits at 1/4 (25 x 13).
    auto side = [](int length, int den) { return (length + den - 1) / den; };
    TZoom zoom{1, 2};
    // Stops at the smallest zoom, 1/16, whether or not the scene fits there.
    while (zoom.Den < TZoom::kMaxDen) {
        if (side(scene.width(), zoom.Den) <= room.width() &&
            side(scene.height(), zoom.Den) <= room.height())
            break;
        zoom.Den *= 2;
    }
    return range.Clamp(zoom);
}

std::string PixelText(const TViewPixel& pixel, TColourNotation notation) {
    const QRgb c = pixel.Colour;
    std::string colour = "RGB";
    if (notation == TColourNotation::Hex) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", qRed(c), qGreen(c), qBlue(c));
        colour = hex;
    }
    return "x " + std::to_string(pixel.X) + ", y " + std::to_string(pixel.Y) + ": index " +
           std::to_string(pixel.Index) + ", " + colour + " (" + std::to_string(qRed(c)) + ", " +
           std::to_string(qGreen(c)) + ", " + std::to_string(qBlue(c)) + ")";
}

void ComposeFrame(const TFrameSpec& spec, QImage& frame) {
    const int width = frame.width(), height = frame.height();
    static const TPlacedCell kNone;
    const TPlacedCell& cell = spec.Cell ? *spec.Cell : kNone;
    const TPlacedCell& onion = spec.Onion ? *spec.Onion : kNone;
    const TAxis across = MapAxis(width, spec.Origin.x(), spec.Step, spec.Scene.width(), cell.At.x(),
                                 Width(spec.Cell), onion.At.x(), Width(spec.Onion), spec.Grid);
    const TAxis down = MapAxis(height, spec.Origin.y(), spec.Step, spec.Scene.height(), cell.At.y(),
                               Height(spec.Cell), onion.At.y(), Height(spec.Onion), spec.Grid);
    const std::array<QRgb, 256> colours = OpaqueColours(cell.Pixels);
    const std::array<QRgb, 256> onionColours = OpaqueColours(onion.Pixels);
    const bool checker = spec.Checkerboard;
    // Without a picture the scene blends into the colour around it.
    const QRgb fill = cell.Pixels.isNull() ? TPixelView::kOutside : colours[cell.Transparent];
    // Only when something can lie beneath are the cell's transparent pixels skipped; otherwise
    // their own colour is the fill anyway.
    const bool seeThrough = checker || !onion.Pixels.isNull();
    const int square = spec.Square;
    // Anchors the checkerboard to the scene's corner, so it moves with the picture. Pixels inside
    // the scene never lie before this point, so the divisions by square don't go negative there.
    const int checkerX = static_cast<int>(std::floor(spec.Origin.x()));
    const int checkerY = static_cast<int>(std::floor(spec.Origin.y()));

    int lastRow = -2, lastPhase = -1;
    bool lastGrid = false;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const auto yi = static_cast<std::size_t>(y);
        const int row = down.Scene[yi];
        const int phase = checker ? ((y - checkerY) / square) & 1 : 0;
        const bool gridRow = down.GridLine[yi];
        // Scene row, checkerboard phase and grid line together settle a row's content, so equal
        // values allow a copy. At step 4 without checkerboard or grid, one row in four is
        // composed. Anything new that varies by row must join this test.
        if (row == lastRow && phase == lastPhase && gridRow == lastGrid && y > 0) {
            std::memcpy(out, frame.constScanLine(y - 1), static_cast<std::size_t>(width) * 4);
            continue;
        }
        lastRow = row;
        lastPhase = phase;
        lastGrid = gridRow;
        if (row < 0) {
            std::fill(out, out + width, TPixelView::kOutside);
            continue;
        }
        const int cellRow = down.Cell[yi], onionRow = down.Onion[yi];
        const uchar* cellLine = cellRow >= 0 ? cell.Pixels.constScanLine(cellRow) : nullptr;
        const uchar* onionLine = onionRow >= 0 ? onion.Pixels.constScanLine(onionRow) : nullptr;
        if (!onionLine && !spec.Grid) {
            // The common row: the cell over its background, nothing beneath, no grid.
            for (int x = 0; x < width; ++x) {
                const auto xi = static_cast<std::size_t>(x);
                const int column = across.Cell[xi];
                if (cellLine && column >= 0) {
                    const uchar index = cellLine[column];
                    if (!checker || index != cell.Transparent) {
                        out[x] = colours[index];
                        continue;
                    }
                } else if (across.Scene[xi] < 0) {
                    out[x] = TPixelView::kOutside;
                    continue;
                }
                // Light where column and row parity agree, which makes the square at the scene's
                // corner light.
                out[x] =
                    checker ? ((((x - checkerX) / square) & 1) != phase ? TPixelView::kCheckerDark
                                                                        : TPixelView::kCheckerLight)
                            : fill;
            }
            continue;
        }
        // Layers go from back to front: background, onion skin, cell. Outside pixels and grid
        // lines are settled first and hide all three.
        for (int x = 0; x < width; ++x) {
            const auto xi = static_cast<std::size_t>(x);
            if (across.Scene[xi] < 0) {
                out[x] = TPixelView::kOutside;
                continue;
            }
            if (gridRow || across.GridLine[xi]) {
                out[x] = TPixelView::kGridColour;
                continue;
            }
            QRgb c = checker
                         ? ((((x - checkerX) / square) & 1) != phase ? TPixelView::kCheckerDark
                                                                     : TPixelView::kCheckerLight)
                         : fill;
            if (onionLine && across.Onion[xi] >= 0) {
                const uchar index = onionLine[across.Onion[xi]];
                if (index != onion.Transparent)
                    c = Blend(onionColours[index], c, TPixelView::kOnionAlpha);
            }
            if (cellLine && across.Cell[xi] >= 0) {
                const uchar index = cellLine[across.Cell[xi]];
                if (!seeThrough || index != cell.Transparent) c = colours[index];
            }
            out[x] = c;
        }
    }
}

int TWheelNotches::NotchesCompletedBy(const QWheelEvent& event) {
    // Qt reports 120 per notch. Three events of 50 make 150: one notch, with 30 carried over.
    // Division truncates towards zero, so turning the other way behaves alike, and a remainder is
    // first cancelled by a reversal.
    Angle += event.angleDelta().y();
    const int notches = Angle / 120;
    Angle -= notches * 120;
    return notches;
}

// --- TPixelView ---

TPixelView::TPixelView(TApplication& app, std::string name, std::unique_ptr<QWidget> widget,
                       TZoomRange range)
    : TControl(app, std::move(name), std::move(widget)), FZoom(range.Least), Range(range) {}

void TPixelView::Changed() {
    // update only schedules a paint, so several changes in a row cost one composition.
    FrameValid = false;
    PaintArea()->update();
}

void TPixelView::SetCheckerboard(bool on) {
    if (on == FCheckerboard) return;
    FCheckerboard = on;
    Changed();
}

TZoom TPixelView::FittingZoom() const {
    return FitZoom(Scene, Room(), Range);
}

void TPixelView::ZoomAround(TZoom zoom, QPointF) {
    zoom = Range.Clamp(zoom);
    // Compared after clamping, so wheeling on at a limit neither repaints nor runs OnZoom. The new
    // zoom is stored before OnZoom, so a handler reads the new value.
    if (zoom == FZoom) return;
    FZoom = zoom;
    Changed();
    if (OnZoom) OnZoom(this);
}

void TPixelView::WheelZoom(const QWheelEvent& event) {
    const int notches = Wheel.NotchesCompletedBy(event);
    const QPoint at = event.position().toPoint();
    if (notches != 0) App.Guard([&] { ZoomAround(FZoom.Stepped(notches), at); });
}

std::optional<TViewPixel> TPixelView::PixelAt(QPoint p) const {
    if (FCell.Pixels.isNull()) return std::nullopt;
    // At zoom 4 and origin (0, 0), point (13, 6) lies at (3.25, 1.5) on the scene; with the cell
    // at (1, 0) that is its pixel (2, 1).
    const QPointF scene = (QPointF(p) - Origin()) / FZoom.Factor();
    const int x = static_cast<int>(std::floor(scene.x())) - FCell.At.x();
    const int y = static_cast<int>(std::floor(scene.y())) - FCell.At.y();
    // The scene's own sign is tested too, because a cell placed at a negative position could
    // otherwise yield a valid pixel left of or above the scene.
    if (scene.x() < 0 || scene.y() < 0 || x < 0 || y < 0 || x >= FCell.Pixels.width() ||
        y >= FCell.Pixels.height())
        return std::nullopt;
    const int index = FCell.Pixels.pixelIndex(x, y);
    return TViewPixel{x, y, index, FCell.Pixels.color(index) | 0xFF000000};
}

const QImage& TPixelView::Frame() {
    const qreal scale = PaintArea()->devicePixelRatioF();
    // The view's ComposeFrame must leave FFrame with this device pixel ratio, or every call
    // composes again.
    if (!FrameValid || FFrame.devicePixelRatio() != scale) ComposeFrame(scale);
    FrameValid = true;
    return FFrame;
}

TFrameSpec TPixelView::FrameSpec(qreal scale) const {
    TFrameSpec spec;
    spec.Scene = Scene;
    // Points into the view, so the spec must not outlive it. Onion and Grid keep their defaults
    // for the caller to fill in.
    spec.Cell = &FCell;
    spec.Origin = Origin() * scale;
    spec.Step = FZoom.Factor() * scale;
    spec.Checkerboard = FCheckerboard;
    // At scale 1.5 the squares are 12 device pixels wide. The minimum of 1 keeps the composer from
    // dividing by zero.
    spec.Square = std::max(1, static_cast<int>(std::lround(kCheckerSquare * scale)));
    return spec;
}

} // namespace forms
