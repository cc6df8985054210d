// The least a Qt 6 Widgets program does to show a window of the viewer's size: the baseline for
// the viewer's start-up time and memory. Quits at its first paint.

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class TWindow : public QWidget {
  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QApplication::quit);
        return QWidget::event(e);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TWindow window;
    window.setWindowTitle("Pixmoor");
    window.resize(895, 557);
    window.move(196, 142);
    window.show();
    return QApplication::exec();
}
