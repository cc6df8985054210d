#pragma once

#include "forms/Controls.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <vector>

namespace forms {

// A row of small pictures, one per item, each with its number below; the current item is
// marked, a click selects one, and the row scrolls when it is longer than the control. A picture
// is asked for (Thumbnail) only when its item first comes into view, and kept until the items
// change, so that a long row of large cells opens at once.
class TFilmstrip : public TControl {
  public:
    static constexpr int kThumbSide = 64;
    static constexpr int kItemWidth = kThumbSide + 12;
    static constexpr int kNumberHeight = 14;

    TFilmstrip(TApplication& app, std::string name, QWidget* parent);

    // count items, none of whose pictures is built yet.
    void SetCount(int count);
    int Count() const { return static_cast<int>(Pictures.size()); }
    // Marks index as the current item and scrolls it into view.
    void SetCurrent(int index);
    int Current() const { return FCurrent; }
    // The item under viewport point p; -1 for none.
    int ItemAt(QPoint p) const;
    // Where item index lies in the viewport.
    QRect ItemRect(int index) const;
    QWidget* Viewport() const;
    // How many pictures have been built since the items were set.
    int BuiltCount() const { return Built; }

    // The picture of an item, at most kThumbSide on each side; a null image draws none.
    std::function<QImage(int index)> Thumbnail;
    // The user clicked an item.
    std::function<void(int index)> OnSelect;

  private:
    class TWidget;
    TWidget& Area() const;
    void Relayout();
    const QImage& PictureOf(int index);

    std::vector<QImage> Pictures;
    std::vector<char> Made;
    int Built = 0;
    int FCurrent = -1;
};

} // namespace forms
