// pixmoor: the viewer's start-up, message loop and shutdown.

#include "Version.h"
#include "forms/Application.h"
#include "resources/ResourceState.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pixmoor %s\n", PIXMOOR_VERSION);
        return 0;
    }
    QApplication qtApp(argc, argv);
    QGuiApplication::setDesktopFileName(
        "io.github.pixmoor.Pixmoor"); // ties the window to its menu entry
    forms::TApplication app(argv[0]);
    // The resources the window shows (palette, loaded file, bitmap stream) live for the whole run
    // and go with the window when the message loop ends.
    res::TResourceState state;
    viewer::TForm1 form1(app, state);
    form1.Show();
    return QApplication::exec();
}
