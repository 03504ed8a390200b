#pragma once
// ui::setDesktopIdentity: how the desktop knows a program's windows. The application name is
// the class of WM_CLASS on X11, which the desktop entry names as StartupWMClass; the desktop
// file name is the app id under Wayland; the package's icon (packaging/org.varnholt.Varnholt.svg,
// built in as a Qt resource) is every window's icon, so task bars show it.
//
// GUI thread, after the QApplication is made and before the first window is shown.
#include <QIcon>

namespace ui {

struct DesktopIdentity {
    const char* applicationName;
    const char* desktopFileName; // packaging/<desktopFileName>.desktop
};

inline constexpr DesktopIdentity programIdentity{"varnholt", "org.varnholt.Varnholt"};
inline constexpr DesktopIdentity viewerIdentity{"varnholt-view", "org.varnholt.Varnholt.View"};

void setDesktopIdentity(const DesktopIdentity& identity);

// Null when Qt cannot read SVG (its plugins are in libqt5svg5, which the package depends on).
QIcon packageIcon();

} // namespace ui
