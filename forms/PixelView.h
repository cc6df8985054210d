// The pixel view that the image control and the cell canvas share: the zoom, the fit rule, the
// wheel, the mapping of a point on screen to a pixel of the picture and the text that names it,
// and the frame composer that turns indexed pixels into the screen's pixels.

#pragma once

#include "forms/Controls.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

class QWheelEvent;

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

// The zooms a view takes, least to most.
struct TZoomRange {
    TZoom Least;
    TZoom Most;
    TZoom Clamp(TZoom zoom) const;
};

// The largest zoom of range at which scene fits room: whole steps, or halves for a scene larger
// than room; the least of range for an empty scene or room.
TZoom FitZoom(QSize scene, QSize room, TZoomRange range);

// An indexed picture laid on a view's scene: its pixels with their colour table, where its
// top-left corner lies on the scene, and its transparent colour.
struct TPlacedCell {
    QImage Pixels; // Format_Indexed8; null for none
    QPoint At;
    std::uint8_t Transparent = 0;
};

// A pixel of the picture shown: where it lies in the picture, its palette index and colour.
struct TViewPixel {
    int X = 0;
    int Y = 0;
    int Index = 0;
    QRgb Colour = 0;
};

// How the pixel text gives the colour: "RGB (85, 170, 83)" or "#55AA53 (85, 170, 83)".
enum class TColourNotation { Decimal, Hex };
// "x 13, y 7: index 85, " and the colour in notation.
std::string PixelText(const TViewPixel& pixel, TColourNotation notation);

// What a frame shows: a scene of Scene pixels holding Cell and, beneath it, Onion (null pixels:
// none), whose top-left corner lies at Origin in the frame's pixels, each scene pixel Step frame
// pixels wide; outside the cells the scene shows the cell's transparent colour, or the
// checkerboard of squares Square pixels wide; Grid draws a line between the scene's pixels.
struct TFrameSpec {
    QSize Scene;
    const TPlacedCell* Cell = nullptr;
    const TPlacedCell* Onion = nullptr;
    QPointF Origin;
    double Step = 1;
    bool Checkerboard = false;
    int Square = 8;
    bool Grid = false;
};

// Whole steps of a mouse wheel: the wheel's eighths of a degree add up until they make a notch,
// so that a touchpad's small steps zoom as one notch does.
class TWheelNotches {
  public:
    // The notches this event completes, in or out.
    int NotchesCompletedBy(const QWheelEvent& event);

  private:
    int Angle = 0;
};

// A view of an indexed picture at a zoom, nearest neighbour at every zoom and screen scale, over
// a checkerboard where the picture is transparent if asked. It keeps the zoom and what it shows,
// maps points of its paint area to the picture's pixels, and keeps the frame it painted until
// something it shows changes. Where the scene lies in the paint area, how a zoom moves it and the
// frame's drawing are its kinds' own.
class TPixelView : public TControl {
  public:
    // The checkerboard's squares in the view's own pixels and its colours; the grid's colour;
    // the colour around the scene; the onion skin's opacity, of 255.
    static constexpr int kCheckerSquare = 8;
    static constexpr QRgb kCheckerLight = 0xFFFFFFFF;
    static constexpr QRgb kCheckerDark = 0xFFC0C0C0;
    static constexpr QRgb kGridColour = 0xFF404040;
    static constexpr QRgb kOutside = 0xFF6E6E6E;
    static constexpr int kOnionAlpha = 96;

    // The scene and the picture on it.
    QSize SceneSize() const { return Scene; }
    const TPlacedCell& Cell() const { return FCell; }
    // The picture's pixel under point p of the paint area; none outside the picture.
    std::optional<TViewPixel> PixelAt(QPoint p) const;
    // Where the scene's top-left corner lies in the paint area, in its logical pixels.
    virtual QPointF Origin() const = 0;
    // The widget the frame is painted on.
    virtual QWidget* PaintArea() const = 0;

    bool Checkerboard() const { return FCheckerboard; }
    void SetCheckerboard(bool on);

    // Takes zoom, held within the view's range, with the scene point under around (a point of
    // the paint area) kept there as far as the view can; runs OnZoom if the zoom changed.
    virtual void ZoomAround(TZoom zoom, QPointF around);

    TNotifyEvent OnZoom;
    TNotifyEvent OnDblClick;

  protected:
    TPixelView(TApplication& app, std::string name, std::unique_ptr<QWidget> widget,
               TZoomRange range);

    TZoom CurrentZoom() const { return FZoom; }
    // The largest zoom at which the whole scene fits the room the view offers.
    TZoom FittingZoom() const;
    virtual QSize Room() const = 0;
    // Ctrl with the wheel: the zoom steps by the notches, around the pointer.
    void WheelZoom(const QWheelEvent& event);
    // The frame to paint, composed anew where anything it shows changed.
    const QImage& Frame();
    virtual void ComposeFrame(qreal scale) = 0;
    // Marks the frame as out of date and asks for a paint.
    void Changed();
    TZoom ClampZoom(TZoom zoom) const { return Range.Clamp(zoom); }
    // What a frame at scale is made of: the scene, the cell, the origin, the step, the
    // checkerboard.
    TFrameSpec FrameSpec(qreal scale) const;

    QSize Scene{0, 0};
    TPlacedCell FCell;
    TZoom FZoom;
    QImage FFrame;

  private:
    TZoomRange Range;
    bool FCheckerboard = false;
    bool FrameValid = false;
    TWheelNotches Wheel;
};

// Paints spec on frame (RGB32, of the size it has): frame pixel x shows scene column
// floor((x - origin) / step), so every frame pixel takes one pixel's colour, whatever the step;
// frame pixels outside the scene show the colour around it. Rows that show the same scene row
// over the same checkerboard row are copied.
void ComposeFrame(const TFrameSpec& spec, QImage& frame);

} // namespace forms
