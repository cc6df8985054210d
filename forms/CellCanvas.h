#pragma once

#include "forms/PixelView.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace forms {

// A canvas that shows a cell on a scene of its own size or larger (a loop's shared canvas), at
// a zoom from 1/16 to 32, with scroll bars when the zoomed scene is larger than the canvas and
// centred when it is smaller. Nearest neighbour at every zoom and screen scale: a screen pixel
// shows exactly one cell pixel. Only the visible part is built, at the screen's resolution, and
// kept until the scene, the zoom, the scroll position, the size or a display setting changes.
// Dragging with the left or middle button pans; Ctrl with the wheel zooms around the pointer,
// the plain wheel scrolls. A click that does not drag reports the cell pixel under it.
class TCellCanvas : public TPixelView {
  public:
    // The grid shows from this zoom up.
    static constexpr int kGridFromZoom = 8;

    TCellCanvas(TApplication& app, std::string name, QWidget* parent);

    // The scene: a rectangle of size holding cell and, beneath it, onion (null pixels: none).
    // Outside the cells the scene shows the cell's transparent colour, or the checkerboard.
    void SetScene(QSize size, TPlacedCell cell, TPlacedCell onion);
    void Clear();
    const TPlacedCell& Onion() const { return FOnion; }

    TZoom Zoom() const { return CurrentZoom(); }
    // Sets the zoom around the centre of the canvas; fitting ends.
    void SetZoom(TZoom zoom);
    // Sets the zoom so that the scene point under the viewport point around stays there, as far
    // as the scroll range allows; fitting ends.
    void ZoomAround(TZoom zoom, QPointF around) override;
    // The largest zoom at which the whole scene fits the canvas.
    TZoom FitZoom() const { return FittingZoom(); }
    // Fits now, and again whenever the canvas's size or the scene's changes, until a zoom is set.
    void FitToWindow();
    bool Fitting() const { return FFitting; }

    QPoint ScrollPosition() const;
    QPoint MaxScroll() const;
    // Brought into 0..MaxScroll.
    void ScrollTo(QPoint position);
    // Where the scene's top-left corner lies in the viewport, in its logical pixels.
    QPointF Origin() const override;
    QWidget* Viewport() const;
    QWidget* PaintArea() const override { return Viewport(); }

    bool Grid() const { return FGrid; }
    void SetGrid(bool on);
    // Whether the grid shows at the zoom now.
    bool GridShown() const;

    // The pointer moved over the canvas: the pixel under it, or none.
    std::function<void(const std::optional<TViewPixel>&)> OnHover;
    // A click (press and release without a drag) on a pixel of the cell.
    std::function<void(const TViewPixel&)> OnPixelClick;

  private:
    class TWidget;
    TWidget& Area() const;
    QSize Room() const override;
    void Relayout();
    // While fitting, takes the zoom that fits now.
    void Refit();
    void ApplyZoom(TZoom zoom, QPointF around);
    // The zoomed scene's size in logical pixels.
    QSize ZoomedSize(TZoom zoom) const;
    void ComposeFrame(qreal scale) override;

    TPlacedCell FOnion;
    bool FFitting = true;
    bool FGrid = false;
};

} // namespace forms
