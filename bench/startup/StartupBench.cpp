// Starts the viewer's window exactly as pixmoor does and quits at its first paint. With a view
// file it first loads it, as "Load View" would, so that its first cell is on screen.
// --write-cell FILE writes a view of one 320 x 200 run-length cell for that, in a run of its
// own so that making it does not count. Measured beside minimal-qt-window by bench/startup.sh.

#include "forms/Application.h"
#include "importing/Encoder.h"
#include "resources/ResourceState.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <random>

namespace {

// Quits the application once the watched window has been painted.
class TQuitAtFirstPaint : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

// A view of one 320 x 200 cell of short runs.
void WriteCellView(const std::string& name) {
    enc::TCellSpec cell;
    cell.Width = 320;
    cell.Height = 200;
    cell.Compression = 0x0A;
    std::mt19937 random(1);
    while (cell.Pixels.size() < 320u * 200u)
        cell.Pixels.insert(cell.Pixels.end(), 1 + random() % 20,
                           static_cast<std::uint8_t>(random()));
    cell.Pixels.resize(320u * 200u);
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    enc::WriteFile(name, enc::EncodeView(view));
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write-cell") == 0) {
        WriteCellView(argv[2]);
        return 0;
    }
    QApplication qtApp(argc, argv);
    forms::TApplication app("pixmoor");
    res::TResourceState state;
    viewer::TForm1 form1(app, state);
    if (argc > 1) app.Guard([&] { form1.OpenView(argv[1], false); });
    TQuitAtFirstPaint quit;
    form1.Window()->installEventFilter(&quit);
    form1.Show();
    return QApplication::exec();
}
