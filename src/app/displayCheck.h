#pragma once
// app::displayProblem: whether the window can be shown, asked before the QApplication is made,
// because Qt aborts the program when its platform plugin cannot reach a display.
//
// The platform is chosen as Qt 5.15 chooses it: the last -platform of the command line, else
// QT_QPA_PLATFORM, else xcb (wayland first when XDG_SESSION_TYPE says wayland); a list
// separated by ';' is tried in order, and ":options" after a name are the plugin's. xcb is
// tried by connecting to the X server (-display, else DISPLAY); wayland by connecting to the
// compositor's socket (WAYLAND_DISPLAY, by default wayland-0, in XDG_RUNTIME_DIR). A platform
// that needs no display server of its own (offscreen, vnc, eglfs, ...) is left to Qt.
//
// Called from main() before any thread starts. Leaves the arguments as they are.
#include <QByteArray>
#include <QString>
#include <functional>

namespace app {

// Reads one environment variable; empty when it is not set.
using EnvironmentReader = std::function<QByteArray(const char* name)>;

// Empty when a platform of the list can be used; else why none can, in one line, for example
// "DISPLAY is not set" or "no X server answers at :7" (each platform named when there are
// several).
QString displayProblem(int argc, const char* const* argv, const EnvironmentReader& environment);
QString displayProblem(int argc, const char* const* argv);

} // namespace app
