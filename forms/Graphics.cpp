#include "forms/Graphics.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace forms {

namespace {

QColor ToQColor(TColor c) {
    return QColor::fromRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

} // namespace

// --- TCanvas ---

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    QPainter painter(&Target);
    const int w = Pen.Width;
    painter.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(Pen.Color));
    const QRect inside(x1 + w, y1 + w, x2 - x1 - 2 * w, y2 - y1 - 2 * w);
    if (Brush.Style == TBrushStyle::bsSolid && inside.isValid())
        painter.fillRect(inside, ToQColor(Brush.Color));
}

// --- TImage ---

TImage::TImage(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<QLabel>(parent)) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setScaledContents(false);
}

void TImage::LoadBitmapFromStream(const res::TMemoryStream& stream) {
    const auto bytes = stream.Bytes();
    Shown = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), "BMP");
    auto* label = static_cast<QLabel*>(Widget());
    if (Shown.isNull()) {
        label->clear();
        return;
    }
    label->setPixmap(QPixmap::fromImage(Shown));
}

void TImage::Clear() {
    Shown = QImage();
    static_cast<QLabel*>(Widget())->clear();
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
    QImage resized(width, height, QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    QPainter(&resized).drawImage(0, 0, Backing);
    Backing.swap(resized);
}

void TPaintBox::PaintRequested() {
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
