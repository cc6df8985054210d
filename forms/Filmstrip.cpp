/*
 * Shows numbered thumbnails in a scrolling area and fills them in as a background worker makes
 * them. Painting drives the work: Paint draws the items in view, collects those without a picture
 * and passes them to AskFor, which hands the worker one job each. A job runs the picture maker on
 * the worker's thread and returns a delivery that stores the picture on the window's thread and
 * repaints. Pictures, Made, Asked and Built are therefore touched on the window's thread alone,
 * without a lock.
 */
#include "forms/Filmstrip.h"

#include "forms/Worker.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace forms {

namespace {

constexpr int kMargin = 4;

} // namespace

class TFilmstrip::TWidget : public QAbstractScrollArea {
  public:
    TWidget(TFilmstrip& strip, QWidget* parent) : QAbstractScrollArea(parent), Strip(strip) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);
        horizontalScrollBar()->setSingleStep(kItemWidth);
        // The picture and its number stand between three margins: 64 + 14 + 12 = 90 pixels, plus
        // the frame and room for the scroll bar, so a bar that appears covers neither.
        const int height = kThumbSide + kNumberHeight + 3 * kMargin + frameWidth() * 2 +
                           horizontalScrollBar()->sizeHint().height();
        setFixedHeight(height);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        Strip.App.Guard([this] { Paint(); });
    }

    void resizeEvent(QResizeEvent*) override {
        Strip.App.Guard([this] { Strip.Relayout(); });
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        Strip.App.Guard([this, at] {
            const int index = Strip.ItemAt(at);
            if (index >= 0 && Strip.OnSelect) Strip.OnSelect(index);
        });
    }

  private:
    // Only the items in view are drawn, and only their pictures are asked for.
    void Paint() {
        QPainter painter(viewport());
        const QRect view = viewport()->rect();
        // Division rounds down, so an item cut by the left edge is still drawn: scrolled to 100,
        // the row starts at item 100 / 76 = 1, whose left is -24.
        const int first = std::max(0, horizontalScrollBar()->value() / kItemWidth);
        std::vector<int> missing;
        for (int i = first; i < Strip.Count(); ++i) {
            const QRect item = Strip.ItemRect(i);
            if (item.left() > view.right()) break;
            const QRect box(item.left() + (kItemWidth - kThumbSide) / 2, item.top() + kMargin,
                            kThumbSide, kThumbSide);
            if (i == Strip.FCurrent)
                painter.fillRect(item.adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
            const QImage& picture = Strip.Pictures[static_cast<std::size_t>(i)];
            // Made, not a null picture, decides: the maker may return a null image, which would
            // otherwise be asked for at each paint.
            if (!Strip.Made[static_cast<std::size_t>(i)]) missing.push_back(i);
            if (!picture.isNull())
                painter.drawImage(box.left() + (kThumbSide - picture.width()) / 2,
                                  box.top() + (kThumbSide - picture.height()) / 2, picture);
            painter.setPen(palette().color(i == Strip.FCurrent ? QPalette::HighlightedText
                                                               : QPalette::WindowText));
            painter.drawText(QRect(item.left(), box.bottom() + kMargin, kItemWidth, kNumberHeight),
                             Qt::AlignCenter, QString::number(i));
        }
        Strip.AskFor(missing);
    }

    TFilmstrip& Strip;
};

TFilmstrip::TFilmstrip(TApplication& app, std::string name, QWidget* parent)
    : TControl(app, std::move(name), std::make_unique<TWidget>(*this, parent)),
      Worker(std::make_unique<TWorker>(app)) {}

// The worker goes first: no picture arrives after this.
TFilmstrip::~TFilmstrip() {
    Worker.reset();
}

bool TFilmstrip::Making() const {
    return Worker->Busy();
}

TFilmstrip::TWidget& TFilmstrip::Area() const {
    return static_cast<TWidget&>(*Widget());
}

QWidget* TFilmstrip::Viewport() const {
    return Area().viewport();
}

void TFilmstrip::SetItems(int count, TPictureMaker make) {
    Worker->Cancel();
    // Without this, new items with the same numbers in view as the old would look already asked
    // for, and AskFor would return early.
    Asked.clear();
    Make = std::move(make);
    Pictures.assign(static_cast<std::size_t>(std::max(count, 0)), QImage());
    Made.assign(Pictures.size(), 0);
    Built = 0;
    FCurrent = -1;
    Relayout();
}

void TFilmstrip::SetCurrent(int index) {
    FCurrent = index;
    if (index >= 0) {
        QScrollBar* bar = Area().horizontalScrollBar();
        const int left = index * kItemWidth;
        const int width = Viewport()->width();
        // Scrolls no further than needed: in a view 400 wide at 0, item 10 spans 760 to 836, so
        // the bar moves to 436.
        if (left < bar->value()) bar->setValue(left);
        if (left + kItemWidth > bar->value() + width) bar->setValue(left + kItemWidth - width);
    }
    Viewport()->update();
}

int TFilmstrip::ItemAt(QPoint p) const {
    // A negative x must be turned away first, as -5 / 76 is 0 and would hit item 0.
    if (p.x() < 0 || p.y() < 0 || p.y() >= Viewport()->height()) return -1;
    const int index = (p.x() + Area().horizontalScrollBar()->value()) / kItemWidth;
    return index < Count() ? index : -1;
}

QRect TFilmstrip::ItemRect(int index) const {
    return {index * kItemWidth - Area().horizontalScrollBar()->value(), 0, kItemWidth,
            Viewport()->height()};
}

void TFilmstrip::Relayout() {
    QScrollBar* bar = Area().horizontalScrollBar();
    bar->setRange(0, std::max(0, Count() * kItemWidth - Viewport()->width()));
    bar->setPageStep(std::max(1, Viewport()->width()));
    Viewport()->update();
}

// Each picture comes back to this thread and is kept if its items are still the ones shown (new
// items cancel what was asked for the old ones).
void TFilmstrip::AskFor(const std::vector<int>& inView) {
    // Delivery also removes its index from Asked, so the repaint after item 3 of 3, 4, 5 finds 4,
    // 5 on both sides and leaves the queue alone.
    if (inView == Asked) return;
    Asked = inView;
    std::vector<TWorker::TJob> jobs;
    // Each job holds its own copy of Make, as SetItems may replace the member while the job runs.
    for (const int index : inView)
        jobs.push_back([this, index, make = Make]() -> TWorker::TDelivery {
            QImage picture = make ? make(index) : QImage();
            return [this, index, picture = std::move(picture)] {
                std::erase(Asked, index); // made: not asked for again
                const auto i = static_cast<std::size_t>(index);
                if (i >= Made.size() || Made[i]) return;
                Made[i] = 1;
                ++Built;
                Pictures[i] = picture;
                Viewport()->update();
            };
        });
    Worker->Replace(std::move(jobs));
}

} // namespace forms
