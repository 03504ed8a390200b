#include "desktopIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>

// The resource lives in a static library: it has to be named once to be linked in, and
// Q_INIT_RESOURCE works only outside a namespace.
static void initPackageIconResource() {
    Q_INIT_RESOURCE(packageIcon);
}

namespace ui {

QIcon packageIcon() {
    initPackageIconResource();
    return QIcon(QStringLiteral(":/icons/org.varnholt.Varnholt.svg"));
}

void setDesktopIdentity(const DesktopIdentity& identity) {
    QCoreApplication::setApplicationName(QString::fromLatin1(identity.applicationName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(identity.desktopFileName));
    QGuiApplication::setWindowIcon(packageIcon());
}

} // namespace ui
