// Starts the viewer's window exactly as pixmoor does and quits at its first paint. With
// --show-cell it first loads a view of one 320 x 200 run-length cell, as "Load View" would, so
// that the cell is on screen. Measured beside minimal-qt-window by bench/startup.sh.

#include "forms/Application.h"
#include "resources/ResourceState.h"
#include "tools/encoder/Encoder.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// A view of one 320 x 200 cell of short runs, written to a temporary file.
std::string WriteCellView() {
    enc::TCellSpec cell;
    cell.Width = 320;
    cell.Height = 200;
    cell.Compression = 0x0A;
    std::mt19937 random(1);
    while (cell.Pixels.size() < 320u * 200u)
        cell.Pixels.insert(cell.Pixels.end(), 1 + random() % 20, static_cast<std::uint8_t>(random()));
    cell.Pixels.resize(320u * 200u);
    enc::TViewSpec view;
    view.Loops = {{0, 0, {cell}}};
    const auto name = std::filesystem::temp_directory_path() / "pixmoor-startup-bench.v56";
    enc::WriteFile(name.string(), enc::EncodeView(view));
    return name.string();
}

} // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    forms::TApplication app("pixmoor");
    res::TResourceState state;
    viewer::TForm1 form1(app, state);
    if (argc > 1 && std::strcmp(argv[1], "--show-cell") == 0) {
        const std::string view = WriteCellView();
        app.Guard([&] { form1.OpenView(view, false); });
        std::filesystem::remove(view);
    }
    TQuitAtFirstPaint quit;
    form1.Window()->installEventFilter(&quit);
    form1.Show();
    return QApplication::exec();
}
