/*
 * Decodes 8-bit bitmaps and paints them, and gives painting code a surface that lasts between
 * paints. For an image control, loading, clearing and resizing end in Changed, and painting copies
 * out the frame that ComposeFrame builds from the indexed pixels, no larger than the control
 * needs. A paint box works the other way round: its paint event first fits the backing image to
 * the control, then lets OnPaint draw on it through the canvas, then copies it to the screen.
 */
#include "forms/Graphics.h"

#include "resources/DataReader.h"
#include "resources/Enlarge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QList>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace forms {

namespace {

// Red is the highest of the three bytes: 0xFF8000 gives red 255, green 128, blue 0.
QColor ToQColor(TColor c) {
    return QColor::fromRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

// Reads an uncompressed 8-bit BMP as the image control's loader does: the file header, the
// information header, the colours-used entries right after it, then the image size's count of
// row bytes or fewer if the bytes end sooner (missing rows stay index 0). Nothing is taken from
// the file size or the pixel offset, and whatever follows the rows is ignored. Only the top-left
// part that fits in visible is built: a cell of any size the core accepts shows that part, and
// costs no more than it. Any other kind of BMP goes to Qt's own reader.
QImage ReadBitmap(std::span<const std::uint8_t> bytes, QSize visible) {
    const res::TDataReader in(bytes);
    // 54 bytes are the 14 of the file header and the 40 of the information header, so the fixed
    // fields below can be read without further checks.
    if (!in.Has(0, 54) || in.U8(0) != 'B' || in.U8(1) != 'M') return {};
    const std::uint32_t headerSize = in.U32(14);
    const auto width = static_cast<std::int32_t>(in.U32(18));
    const auto height = static_cast<std::int32_t>(in.U32(22));
    if (headerSize != 40 || in.U16(26) != 1 || in.U16(28) != 8 || in.U32(30) != 0)
        return QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    // Widened first, because the lowest 32-bit height has no positive counterpart in 32 bits. A
    // negative height means rows stored top-down.
    const std::int64_t rows = std::abs(std::int64_t{height});
    if (width <= 0 || rows == 0) return {};
    // A count of 0 stands for the full 256 colours; a count above 256 is cut to it.
    const std::uint32_t used = in.U32(46) == 0 ? 256 : std::min(in.U32(46), 256u);
    const res::TOffset colours = 14 + res::TOffset{headerSize};
    if (!in.Has(colours, 4 * res::TOffset{used})) return {};

    const int shownWidth = static_cast<int>(std::min<std::int64_t>(width, visible.width()));
    const int shownRows = static_cast<int>(std::min<std::int64_t>(rows, visible.height()));
    QImage image(shownWidth, shownRows, QImage::Format_Indexed8);
    // The table has all 256 entries even when fewer are read, so a pixel past them shows black.
    QList<QRgb> table(256, qRgb(0, 0, 0));
    for (std::uint32_t i = 0; i < used; ++i) {
        const res::TOffset at = colours + 4 * res::TOffset{i};
        table[i] = qRgb(in.U8(at + 2), in.U8(at + 1), in.U8(at));
    }
    image.setColorTable(table);
    // Rows are padded to a multiple of 4 bytes: width 5 gives a stride of 8.
    const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
    const auto pixels = in.Available(colours + 4 * res::TOffset{used}, in.U32(34));
    // Only whole rows count. If 4 of 6 bottom-up rows are there, shown rows 0 and 1 (stored 5 and
    // 4) are filled with index 0.
    const auto present = static_cast<std::int64_t>(pixels.size() / stride);
    for (int y = 0; y < shownRows; ++y) {
        // Rows are stored bottom-up when the height is positive.
        const std::int64_t stored = height > 0 ? rows - 1 - y : y;
        uchar* line = image.scanLine(y);
        if (stored < present)
            std::memcpy(line, pixels.data() + static_cast<std::size_t>(stored) * stride,
                        static_cast<std::size_t>(shownWidth));
        else
            std::memset(line, 0, static_cast<std::size_t>(shownWidth));
    }
    return image;
}

} // namespace

// --- TCanvas ---

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    QPainter painter(&Target);
    const int w = Pen.Width;
    painter.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(Pen.Color));
    // A pen of 1 around 10 by 10 leaves 8 by 8; one of 5 leaves nothing, and the brush is then not
    // used.
    const QRect inside(x1 + w, y1 + w, x2 - x1 - 2 * w, y2 - y1 - 2 * w);
    if (Brush.Style == TBrushStyle::bsSolid && inside.isValid())
        painter.fillRect(inside, ToQColor(Brush.Color));
}

// --- TImage ---

// Paints the image control's frame at its top-left corner; where it does not reach, the
// parent's background shows. The indexed bitmap is kept as it is, one byte a pixel, and only its
// visible part becomes the frame.
class TImage::TWidget : public QWidget {
  public:
    TWidget(TImage& image, QWidget* parent) : QWidget(parent), Image(image) {
        setMouseTracking(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const QImage& frame = Image.Frame();
        if (frame.isNull()) return;
        QPainter(this).drawImage(QPointF(0, 0), frame);
    }

    void resizeEvent(QResizeEvent*) override { Image.Changed(); }

    void wheelEvent(QWheelEvent* event) override {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            // An ignored wheel event goes on to the parent, so that plain turning can still scroll
            // there.
            event->ignore();
            return;
        }
        event->accept();
        Image.WheelZoom(*event);
    }

    void mouseDoubleClickEvent(QMouseEvent*) override {
        Image.App.Guard([this] {
            if (Image.OnDblClick) Image.OnDblClick(&Image);
        });
    }

    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        // The control's area clips the zoomed bitmap.
        const auto pixel = rect().contains(help->pos()) ? Image.PixelAt(help->pos()) : std::nullopt;
        if (!pixel) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(PixelText(*pixel, TColourNotation::Decimal)),
                               this);
        }
        return true;
    }

  private:
    TImage& Image;
};

TImage::TImage(TApplication& app, std::string name, QWidget* parent)
    : TPixelView(app, std::move(name), std::make_unique<TWidget>(*this, parent),
                 {{kMinZoom, 1}, {kMaxZoom, 1}}) {}

void TImage::LoadBitmapFromStream(const res::TMemoryStream& stream) {
    // The control's size now limits what is kept: with 200 by 100 pixels of room, a cell of 1000
    // by 1000 keeps its top-left 200 by 100. A side of 0 counts as 1, so that there is an image to
    // build.
    const QSize size = Widget()->size();
    FCell.Pixels =
        ReadBitmap(stream.Bytes(), {std::max(size.width(), 1), std::max(size.height(), 1)});
    Scene = FCell.Pixels.size();
    Changed();
}

void TImage::Clear() {
    FCell.Pixels = QImage();
    Scene = {0, 0};
    Changed();
}

void TImage::SetZoom(int zoom) {
    ZoomAround({std::clamp(zoom, kMinZoom, kMaxZoom), 1}, {});
}

QSize TImage::Room() const {
    return Widget()->size();
}

void TImage::SetTransparentIndex(std::uint8_t index) {
    if (index == FCell.Transparent) return;
    FCell.Transparent = index;
    if (Checkerboard()) Changed();
}

QImage ZoomedPicture(const QImage& indexed, int zoom, bool keyTransparent,
                     std::uint8_t transparent) {
    QImage cell = indexed;
    if (zoom != 1) {
        cell = QImage(indexed.width() * zoom, indexed.height() * zoom, QImage::Format_Indexed8);
        if (cell.isNull()) return cell;
        cell.setColorTable(indexed.colorTable());
        res::EnlargeNearest(indexed.constBits(), static_cast<std::size_t>(indexed.bytesPerLine()),
                            indexed.width(), indexed.height(), zoom, cell.bits(),
                            static_cast<std::size_t>(cell.bytesPerLine()));
    }
    // setColor detaches cell, so the caller's image keeps its colours even at zoom 1, where both
    // share their data.
    if (keyTransparent && transparent < cell.colorCount())
        cell.setColor(transparent, qRgba(0, 0, 0, 0));
    return cell.convertToFormat(keyTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void CopyToClipboard(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

void TImage::ComposeFrame(qreal scale) {
    if (FCell.Pixels.isNull()) {
        FFrame = QImage();
        return;
    }
    // Frame pixels per bitmap pixel: zoom 3 on a screen scale of 1.5 gives 4.5, so 10 pixels need
    // 45, and a control 200 wide allows at most 300.
    const double step = FZoom.Factor() * scale;
    const int width = static_cast<int>(
        std::min(std::ceil(Widget()->width() * scale), std::ceil(Scene.width() * step)));
    const int height = static_cast<int>(
        std::min(std::ceil(Widget()->height() * scale), std::ceil(Scene.height() * step)));
    if (FFrame.width() != width || FFrame.height() != height)
        FFrame = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    FFrame.setDevicePixelRatio(scale);
    // Unqualified, the name would find this member function.
    forms::ComposeFrame(FrameSpec(scale), FFrame);
}

// --- TPaintBox ---

class TPaintBox::TWidget : public QWidget {
  public:
    TWidget(TPaintBox& box, QWidget* parent) : QWidget(parent), Box(box) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        Box.FitToControl();
        Box.PaintRequested();
        QPainter painter(this);
        painter.drawImage(0, 0, Box.Backing);
    }

  private:
    TPaintBox& Box;
};

TPaintBox::TPaintBox(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<TWidget>(*this, parent)),
      Backing(1, 1, QImage::Format_ARGB32_Premultiplied), FCanvas(Backing) {
    Backing.fill(Qt::transparent);
}

TCanvas& TPaintBox::Canvas() {
    FitToControl();
    return FCanvas;
}

void TPaintBox::FitToControl() {
    const int width = std::max(Widget()->width(), 1), height = std::max(Widget()->height(), 1);
    if (Backing.width() == width && Backing.height() == height) return;
    // The old drawing stays at the top left; a larger control adds transparent edges, a smaller
    // one cuts it.
    QImage resized(width, height, QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    // The temporary painter ends with this statement, before the swap touches the image it draws
    // on.
    QPainter(&resized).drawImage(0, 0, Backing);
    Backing.swap(resized);
}

void TPaintBox::PaintRequested() {
    // While OnPaint runs, Invalidate does nothing; otherwise a handler that draws and invalidates
    // would bring about its own next paint without end. Guard takes what OnPaint raises, so the
    // flag is reset.
    Painting = true;
    App.Guard([this] {
        if (OnPaint) OnPaint(this);
    });
    Painting = false;
}

void TPaintBox::Invalidate() {
    if (!Painting) Widget()->update();
}

} // namespace forms
