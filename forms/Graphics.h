#pragma once

#include "forms/Controls.h"
#include "forms/PixelView.h"
#include "resources/MemoryStream.h"

#include <QImage>
#include <cstdint>

namespace forms {

// Colours as 0xRRGGBB.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor{r} << 16 | TColor{g} << 8 | b;
}

// The fill the swatch grid draws with; solid is the only one the window uses.
enum class TBrushStyle { bsSolid };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};

// The pen is always solid; only its colour and width vary.
struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

// Drawing on a paint box. Shapes go to the box's own backing image at once, whether or not Qt
// has asked for a paint, and show on screen at the next repaint.
class TCanvas {
  public:
    explicit TCanvas(QImage& target) : Target(target) {}

    TBrush Brush;
    TPen Pen;

    // The rectangle covering x1..x2-1 and y1..y2-1 (right and bottom edges exclusive): its
    // border drawn with the pen, its inside filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);

  private:
    QImage& Target;
};

// An image control: shows a bitmap from its top-left corner, cut off at the control's edge;
// around a smaller bitmap the window's background shows. At zoom 1 (the default) the bitmap
// shows at its natural size; at zoom n every pixel is an n x n square (nearest neighbour). At
// any screen scale a pixel stays one colour, without blending into its neighbours. With the
// checkerboard on, the pixels of the transparent colour show a grey and white checkerboard
// instead. Hovering shows the pixel under the cursor in a tooltip; Ctrl with the mouse wheel
// zooms.
class TImage : public TPixelView, public res::IBitmapTarget {
  public:
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 16;

    TImage(TApplication& app, std::string name, QWidget* parent);

    // Decodes the BMP at the start of the stream; whatever follows its rows is ignored. Only the
    // top-left part as large as the control is kept, which is all it shows.
    void LoadBitmapFromStream(const res::TMemoryStream& stream) override;
    // Shows nothing.
    void Clear();
    // The part of the bitmap shown, null when none.
    const QImage& ShownImage() const { return FCell.Pixels; }

    int Zoom() const { return CurrentZoom().Num; }
    // Brought into kMinZoom..kMaxZoom.
    void SetZoom(int zoom);
    // The largest zoom at which the whole bitmap fits the control; 1 when none is shown.
    int FitZoom() const { return FittingZoom().Num; }
    // The palette index that is the shown bitmap's transparent colour.
    void SetTransparentIndex(std::uint8_t index);

    QPointF Origin() const override { return {0, 0}; }
    QWidget* PaintArea() const override { return Widget(); }

  private:
    class TWidget;
    QSize Room() const override;
    // The visible part of the bitmap: as large as the zoomed bitmap, cut off at the control.
    void ComposeFrame(qreal scale) override;
};

// An indexed picture at zoom (each pixel a zoom x zoom square), in its colour table's colours;
// with keyTransparent, the pixels of index transparent fully transparent.
QImage ZoomedPicture(const QImage& indexed, int zoom, bool keyTransparent,
                     std::uint8_t transparent);
// Puts image on the clipboard.
void CopyToClipboard(const QImage& image);

// A paint box: a blank area whose OnPaint draws on its canvas.
class TPaintBox : public TControl {
  public:
    TPaintBox(TApplication& app, std::string name, QWidget* parent);

    // The canvas, as large as the control is now.
    TCanvas& Canvas();
    // What has been drawn so far, outside what the platform paints: transparent where nothing is.
    const QImage& Drawing() const { return Backing; }
    // Asks Qt to show the drawing again; inside a paint request the drawing shows anyway.
    void Invalidate();

    TNotifyEvent OnPaint;

  private:
    class TWidget;
    // Keeps the drawing as large as the control, keeping what is drawn.
    void FitToControl();
    void PaintRequested();

    QImage Backing;
    TCanvas FCanvas;
    bool Painting = false;
    friend class TWidget;
};

} // namespace forms
