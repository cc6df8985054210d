#pragma once

#include "forms/Controls.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

namespace forms {

class TWorker;

// A row of small pictures, one per item, each with its number below; the current item is
// marked, a click selects one, and the row scrolls when it is longer than the control. Pictures
// are made on a thread of their own, one at a time, only for the items in view that have none
// yet (those that leave the view before their turn are not made), and kept until the items
// change; new items drop the pictures still to be made. So a long row of large cells opens at
// once and the window answers while the pictures are made.
class TFilmstrip : public TControl {
  public:
    static constexpr int kThumbSide = 64;
    static constexpr int kItemWidth = kThumbSide + 12;
    static constexpr int kNumberHeight = 14;

    // Makes the picture of an item, at most kThumbSide on each side (a null image draws none).
    // It runs on the filmstrip's own thread: it must read only what it holds itself or what
    // nothing changes (its own copy of the data), and raise no error.
    using TPictureMaker = std::function<QImage(int index)>;

    TFilmstrip(TApplication& app, std::string name, QWidget* parent);
    ~TFilmstrip() override;

    // count items, none of whose pictures is made yet, whose pictures make makes.
    void SetItems(int count, TPictureMaker make);
    void Clear() { SetItems(0, {}); }
    int Count() const { return static_cast<int>(Pictures.size()); }
    // Marks index as the current item and scrolls it into view.
    void SetCurrent(int index);
    int Current() const { return FCurrent; }
    // The item under viewport point p; -1 for none.
    int ItemAt(QPoint p) const;
    // Where item index lies in the viewport.
    QRect ItemRect(int index) const;
    QWidget* Viewport() const;
    // How many pictures have been made since the items were set.
    int BuiltCount() const { return Built; }
    // Whether pictures asked for are still being made.
    bool Making() const;
    // The picture of item index; null until it is made, and for an item that has none.
    const QImage& Picture(int index) const { return Pictures.at(static_cast<std::size_t>(index)); }

    // The user clicked an item.
    std::function<void(int index)> OnSelect;

  private:
    class TWidget;
    TWidget& Area() const;
    void Relayout();
    // Asks for the pictures of the items in view that have none, and only those.
    void AskFor(const std::vector<int>& inView);

    std::vector<QImage> Pictures;
    std::vector<char> Made;
    std::vector<int> Asked;
    TPictureMaker Make;
    int Built = 0;
    int FCurrent = -1;
    std::unique_ptr<TWorker> Worker;
};

} // namespace forms
