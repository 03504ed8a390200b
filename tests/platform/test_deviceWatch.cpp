// The device watch on real folders: each change it is meant to see wakes its descriptor.
#include "descriptorIo.h"
#include "deviceWatch.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Kind = platform::DeviceWatch::Kind;

namespace {

// Waits (with a generous deadline) until the watch has an event, and takes it.
bool eventComes(platform::DeviceWatch& watch) {
    const auto ready =
        platform::waitReadable(watch.fd(), std::chrono::steady_clock::now() + 10s).end;
    return ready == platform::IoEnd::Done && watch.takeEvents();
}

void touch(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

} // namespace

TEST(DeviceWatch, ADeviceNodeThatComesOrGoesIsAnEvent) {
    QTemporaryDir dev;
    platform::DeviceWatch watch({{dev.path().toStdString(), Kind::Devices}});
    ASSERT_TRUE(watch.working());
    EXPECT_FALSE(watch.takeEvents());
    const std::string node = dev.filePath("ttyUSB0").toStdString();
    touch(node);
    EXPECT_TRUE(eventComes(watch));
    ::unlink(node.c_str());
    EXPECT_TRUE(eventComes(watch));
    EXPECT_EQ(platform::serialDeviceNames(dev.path().toStdString()), std::vector<std::string>{});
}

TEST(DeviceWatch, TheLinkFolderIsMadeAndWatchedAgainWhenRemoved) {
    QTemporaryDir base;
    const std::string links = base.filePath("ports").toStdString();
    platform::DeviceWatch watch({{links, Kind::Links}});
    struct stat st {};
    ASSERT_EQ(::lstat(links.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_EQ(::symlink("/dev/null", (links + "/A").c_str()), 0);
    EXPECT_TRUE(eventComes(watch));
    // A publisher's lock file closed after writing: what a killed publisher leaves.
    touch(links + "/.A.lock");
    EXPECT_TRUE(eventComes(watch));

    ::unlink((links + "/A").c_str());
    ::unlink((links + "/.A.lock").c_str());
    EXPECT_TRUE(eventComes(watch));
    ASSERT_EQ(::rmdir(links.c_str()), 0);
    EXPECT_TRUE(eventComes(watch));
    // Made again and watched: a publisher that comes now is seen.
    ASSERT_EQ(::lstat(links.c_str(), &st), 0);
    ASSERT_EQ(::symlink("/dev/null", (links + "/B").c_str()), 0);
    EXPECT_TRUE(eventComes(watch));
}

TEST(DeviceWatch, ATerminalThatClosesIsAnEvent) {
    platform::DeviceWatch watch({{"/dev/pts", Kind::Terminals}});
    ASSERT_TRUE(watch.working());
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::close(master);
    ::close(slave);
    EXPECT_TRUE(eventComes(watch));
}
