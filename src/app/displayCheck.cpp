#include "displayCheck.h"

#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace app {

namespace {

// Qt's own handling of its arguments: "--name" counts as "-name"; the last one wins.
QByteArray argumentValue(int argc, const char* const* argv, const char* option) {
    QByteArray value;
    for (int i = 1; i + 1 < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-')
            continue;
        if (arg[1] == '-')
            ++arg;
        if (std::strcmp(arg, option) == 0)
            value = argv[++i];
    }
    return value;
}

QByteArray platformList(int argc, const char* const* argv, const EnvironmentReader& environment) {
    const QByteArray fromArguments = argumentValue(argc, argv, "-platform");
    if (!fromArguments.isEmpty())
        return fromArguments;
    const QByteArray fromEnvironment = environment("QT_QPA_PLATFORM");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Debian builds Qt with xcb as the default; a Wayland session puts wayland before it.
    return environment("XDG_SESSION_TYPE") == "wayland" ? QByteArray("wayland;xcb") : QByteArray("xcb");
}

QString xcbProblem(int argc, const char* const* argv, const EnvironmentReader& environment) {
    QByteArray name = argumentValue(argc, argv, "-display");
    if (name.isEmpty())
        name = environment("DISPLAY");
    if (name.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    const QString shown = QString::fromLocal8Bit(name);
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
    case 0:
        return {};
    case XCB_CONN_ERROR:
        return QStringLiteral("no X server at %1 accepted the connection").arg(shown);
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("\"%1\" is not a display name").arg(shown);
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("the X server has no screen %1").arg(shown);
    default:
        return QStringLiteral("the connection to the X server at %1 failed (xcb error %2)").arg(shown).arg(error);
    }
}

QString waylandProblem(const EnvironmentReader& environment) {
    // A compositor that started the program may hand it a connected socket instead.
    if (!environment("WAYLAND_SOCKET").isEmpty())
        return {};
    QByteArray path = environment("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtimeDir = environment("XDG_RUNTIME_DIR");
        if (runtimeDir.isEmpty())
            return QStringLiteral("XDG_RUNTIME_DIR is not set");
        path = runtimeDir + '/' + path;
    }
    const QString shown = QString::fromLocal8Bit(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return QStringLiteral("the Wayland socket name %1 is too long").arg(shown);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QStringLiteral("no socket for Wayland: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int cause = errno;
    ::close(fd);
    if (!connected)
        return QStringLiteral("no Wayland compositor at %1 (%2)").arg(shown, QString::fromLocal8Bit(std::strerror(cause)));
    return {};
}

} // namespace

QString displayProblem(int argc, const char* const* argv, const EnvironmentReader& environment) {
    QStringList problems;
    QStringList named;
    for (const QByteArray& entry : platformList(argc, argv, environment).split(';')) {
        const QByteArray name = entry.split(':').front().toLower();
        QString problem;
        if (name == "xcb")
            problem = xcbProblem(argc, argv, environment);
        else if (name.startsWith("wayland"))
            problem = waylandProblem(environment);
        else if (name.isEmpty())
            continue;
        if (problem.isEmpty())
            return {};
        problems << problem;
        named << QString::fromLocal8Bit(name) + QStringLiteral(": ") + problem;
    }
    if (problems.isEmpty())
        return QStringLiteral("no platform is named");
    return problems.size() == 1 ? problems.front() : named.join(QStringLiteral("; "));
}

QString displayProblem(int argc, const char* const* argv) {
    return displayProblem(argc, argv, [](const char* name) { return qgetenv(name); });
}

} // namespace app
