// pixmoor: the viewer's start-up, message loop and shutdown.

#include "forms/Application.h"
#include "forms/ExitDeadline.h"
#include "resources/ResourceState.h"
#include "viewer/CommandLine.h"
#include "viewer/Unit1.h"

#include <QApplication>
#include <QTimer>
#include <iostream>

namespace {

// The window's run, from showing it to the end of the message loop; everything of the
// program's goes when it returns, before Qt's application object.
int RunWindow(const viewer::TCommandLine& line, const char* exeName) {
    forms::TApplication app(exeName);
    // The resources the window shows (palette, loaded file, bitmap stream) live for the whole run
    // and go with the window when the message loop ends.
    res::TResourceState state;
    viewer::TForm1 form1(app, state);
    form1.Show();
    // The files open once the message loop runs, so that their error boxes have a window to
    // stand over.
    QTimer::singleShot(0, qApp, [&] { app.Guard([&] { form1.OpenCommandLine(line); }); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    // Read before Qt starts: --help, --version and bad usage need no display.
    const viewer::TCommandLine line = viewer::ParseCommandLine(argc, argv, std::cout, std::cerr);
    if (line.Action == viewer::TCommandLine::TAction::Exit) return line.ExitStatus;

    // Outlives Qt's application object, whose end it bounds.
    forms::TExitDeadline deadline;
    // Qt takes options of its own (-platform, -display, -reverse...) from the arguments it is
    // handed. It is handed the program's name alone: every argument of the user's is ours.
    int qtArgc = 1;
    QApplication qtApp(qtArgc, argv);
    QGuiApplication::setDesktopFileName(
        "io.github.pixmoor.Pixmoor"); // ties the window to its menu entry
    const int status = RunWindow(line, argv[0]);
    // Under Wayland closing the display can hang (see TExitDeadline); elsewhere the platform's
    // end may take its time (an X clipboard manager taking a copied cell).
    if (QGuiApplication::platformName() == "wayland") deadline.Arm(std::chrono::seconds(2), status);
    return status;
}
