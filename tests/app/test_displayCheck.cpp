// The display check before the window: the platform Qt would choose, and why it cannot be
// used, on an environment of the test's own. A listening socket stands in for a Wayland
// compositor; no X server answers at the display numbers used here.
#include "displayCheck.h"

#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Nothing listens there: virtual displays take the lowest free numbers.
constexpr const char* silentDisplay = ":4711";

struct Case {
    std::vector<const char*> arguments; // after the program name
    QMap<QByteArray, QByteArray> environment;
    const char* problem; // empty: the window can be shown
};

QString check(const Case& c) {
    std::vector<const char*> argv{"varnholt"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    return app::displayProblem(int(argv.size()), argv.data(),
                               [&c](const char* name) { return c.environment.value(name); });
}

// A Unix socket that accepts connections, as a compositor's does.
class ListeningSocket {
public:
    explicit ListeningSocket(const QByteArray& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

} // namespace

TEST(DisplayCheck, TheReasonOfEachPlatformThatCannotStart) {
    const std::vector<Case> cases = {
        {{}, {}, "DISPLAY is not set"},
        {{}, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        {{}, {{"DISPLAY", silentDisplay}}, "no X server at :4711 accepted the connection"},
        {{"-display", silentDisplay}, {{"DISPLAY", ":0.5x"}}, "no X server at :4711 accepted"},
        {{"--display", ":0.5x"}, {}, "\":0.5x\" is not a display name"},
        {{}, {{"QT_QPA_PLATFORM", "XCB:nograb"}}, "DISPLAY is not set"},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}}, "XDG_RUNTIME_DIR is not set"},
        {{}, {{"QT_QPA_PLATFORM", "wayland-egl"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
         "no Wayland compositor at /nonexistent/wayland-0 (No such file or directory)"},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "/nonexistent/w-1"}},
         "no Wayland compositor at /nonexistent/w-1"},
        // A Wayland session puts wayland first and keeps xcb as the fallback.
        {{}, {{"XDG_SESSION_TYPE", "wayland"}}, "wayland: XDG_RUNTIME_DIR is not set; xcb: DISPLAY is not set"},
        {{}, {{"XDG_SESSION_TYPE", "x11"}}, "DISPLAY is not set"},
        // The command line wins over the environment, as in Qt; the last -platform counts.
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, "DISPLAY is not set"},
        {{"-platform", "offscreen", "--platform", "xcb"}, {}, "DISPLAY is not set"},
        {{}, {{"QT_QPA_PLATFORM", ";"}}, "no platform is named"},
        // Platforms without a display server of their own are Qt's to judge.
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
        {{"-platform", "vnc:size=800x600"}, {}, ""},
        {{"--platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, ""},
        {{}, {{"QT_QPA_PLATFORM", "xcb;offscreen"}}, ""},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "5"}}, ""},
        // -platform as the last argument has no value and changes nothing.
        {{"-platform"}, {{"QT_QPA_PLATFORM", "offscreen"}}, ""},
    };
    for (const Case& c : cases) {
        const QString problem = check(c);
        const QString expected = QString::fromUtf8(c.problem);
        if (expected.isEmpty())
            EXPECT_TRUE(problem.isEmpty()) << c.problem << " -> " << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(expected)) << "expected " << c.problem << ", got " << problem.toStdString();
    }
}

TEST(DisplayCheck, AWaylandCompositorThatAnswersIsUsed) {
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());
    const QByteArray dir = runtimeDir.path().toLocal8Bit();
    ListeningSocket compositor(dir + "/wayland-0");
    ASSERT_TRUE(compositor.listening());
    EXPECT_EQ(check({{}, {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", dir}}, ""}), QString());
    // In a Wayland session without DISPLAY the compositor is enough.
    EXPECT_EQ(check({{}, {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", dir}}, ""}), QString());
    // Another socket name in the same folder has no compositor.
    EXPECT_TRUE(check({{}, {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", dir}, {"WAYLAND_DISPLAY", "wayland-1"}}, ""})
                    .startsWith("no Wayland compositor at " + QString::fromLocal8Bit(dir) + "/wayland-1"));
}
