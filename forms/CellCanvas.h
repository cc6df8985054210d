#pragma once

#include "forms/Controls.h"
#include "forms/Graphics.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace forms {

// A zoom as a fraction: whole steps from 1 up to 32, and halves below 1 down to 1/16.
struct TZoom {
    int Num = 1;
    int Den = 1;

    double Factor() const { return static_cast<double>(Num) / Den; }
    // "400%", "50%", "6.25%".
    std::string Percent() const;
    // The zoom steps further in (steps > 0) or out, held within 1/16..32.
    TZoom Stepped(int steps) const;
    bool operator==(const TZoom&) const = default;

    static constexpr int kMaxNum = 32;
    static constexpr int kMaxDen = 16;
};

// A cell laid on the canvas's scene: its indexed pixels with their colour table, where its
// top-left corner lies on the scene, and its transparent colour.
struct TPlacedCell {
    QImage Pixels; // Format_Indexed8; null for none
    QPoint At;
    std::uint8_t Transparent = 0;
};

// A pixel of the shown cell: where it lies in the cell, its palette index and colour.
struct TCanvasPixel {
    int X = 0;
    int Y = 0;
    int Index = 0;
    QRgb Colour = 0;
};

// A canvas that shows a cell on a scene of its own size or larger (a loop's shared canvas), at
// a zoom from 1/16 to 32, with scroll bars when the zoomed scene is larger than the canvas and
// centred when it is smaller. Nearest neighbour at every zoom and screen scale: a screen pixel
// shows exactly one cell pixel. Only the visible part is built, at the screen's resolution, and
// kept until the scene, the zoom, the scroll position, the size or a display setting changes.
// Dragging with the left or middle button pans; Ctrl with the wheel zooms around the pointer,
// the plain wheel scrolls. A click that does not drag reports the cell pixel under it.
class TCellCanvas : public TControl {
  public:
    // The grid shows from this zoom up.
    static constexpr int kGridFromZoom = 8;
    // The onion skin's opacity, of 255.
    static constexpr int kOnionAlpha = 96;
    // The same checkerboard as the main window's image.
    static constexpr int kCheckerSquare = TImage::kCheckerSquare;
    static constexpr QRgb kCheckerLight = TImage::kCheckerLight;
    static constexpr QRgb kCheckerDark = TImage::kCheckerDark;
    static constexpr QRgb kGridColour = 0xFF404040;
    // Around the scene.
    static constexpr QRgb kOutside = 0xFF6E6E6E;

    TCellCanvas(TApplication& app, std::string name, QWidget* parent);

    // The scene: a rectangle of size holding cell and, beneath it, onion (null pixels: none).
    // Outside the cells the scene shows the cell's transparent colour, or the checkerboard.
    void SetScene(QSize size, TPlacedCell cell, TPlacedCell onion);
    void Clear();
    QSize SceneSize() const { return Scene; }
    const TPlacedCell& Cell() const { return Current; }
    const TPlacedCell& Onion() const { return Beneath; }

    TZoom Zoom() const { return FZoom; }
    // Sets the zoom around the centre of the canvas; fitting ends.
    void SetZoom(TZoom zoom);
    // Sets the zoom so that the scene point under the viewport point around stays there, as far
    // as the scroll range allows; fitting ends.
    void ZoomAround(TZoom zoom, QPoint around);
    // The largest zoom at which the whole scene fits the canvas.
    TZoom FitZoom() const;
    // Fits now, and again whenever the canvas's size or the scene's changes, until a zoom is set.
    void FitToWindow();
    bool Fitting() const { return FFitting; }

    QPoint ScrollPosition() const;
    QPoint MaxScroll() const;
    // Brought into 0..MaxScroll.
    void ScrollTo(QPoint position);
    // Where the scene's top-left corner lies in the viewport, in its logical pixels.
    QPointF Origin() const;
    QWidget* Viewport() const;

    bool Checkerboard() const { return FCheckerboard; }
    void SetCheckerboard(bool on);
    bool Grid() const { return FGrid; }
    void SetGrid(bool on);
    // Whether the grid shows at the zoom now.
    bool GridShown() const;

    // The cell pixel under viewport point p; none outside the cell.
    std::optional<TCanvasPixel> PixelAt(QPoint p) const;

    // The pointer moved over the canvas: the pixel under it, or none.
    std::function<void(const std::optional<TCanvasPixel>&)> OnHover;
    // A click (press and release without a drag) on a pixel of the cell.
    std::function<void(const TCanvasPixel&)> OnPixelClick;
    TNotifyEvent OnZoom;
    TNotifyEvent OnDblClick;

  private:
    class TWidget;
    TWidget& Area() const;
    void Changed();
    void Relayout();
    // While fitting, takes the zoom that fits now.
    void Refit();
    void ApplyZoom(TZoom zoom, QPointF around);
    // The zoomed scene's size in logical pixels.
    QSize ZoomedSize(TZoom zoom) const;
    const QImage& Frame();
    void ComposeFrame(qreal scale);

    QSize Scene{0, 0};
    TPlacedCell Current;
    TPlacedCell Beneath;
    TZoom FZoom;
    bool FFitting = true;
    bool FCheckerboard = false;
    bool FGrid = false;
    QImage FFrame;
    bool FrameValid = false;
};

} // namespace forms
