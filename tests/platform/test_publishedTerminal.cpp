// Which links of the virtual port folder are live ports: only links to pseudo-terminals, and
// never a link that its publisher left behind, even when its terminal number now belongs to a
// live publisher.
#include "publishedTerminal.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Links = std::vector<platform::PublishedLink>;

std::vector<std::string> names(const Links& links) {
    std::vector<std::string> out;
    for (const auto& l : links)
        out.push_back(l.name);
    return out;
}

void link(const std::string& target, const std::string& path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0) << path;
}

// The lock file of a publisher that was killed: there, but nobody holds its lock.
void leaveLockFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

struct Folder {
    Folder() : path(dir.path().toStdString()) {}
    std::string at(const std::string& name) const { return path + "/" + name; }
    QTemporaryDir dir;
    std::string path;
};

} // namespace

TEST(PublishedTerminal, OnlyLinksToPseudoTerminalsArePorts) {
    Folder f;
    platform::PublishedTerminal live(f.path, "Live", false);
    struct Case {
        const char* name;
        std::string target;
    };
    const std::string regular = f.at(".regular");
    leaveLockFile(regular);
    const Case notPorts[] = {
        {"Null", "/dev/null"},       {"Zero", "/dev/zero"},  {"Ptmx", "/dev/ptmx"},
        {"Regular file", regular},   {"Folder", "/tmp"},     {"Dangling", "/dev/pts/999999"},
    };
    for (const Case& c : notPorts)
        link(c.target, f.at(c.name));
    // A plain file in the folder is no link of a port either.
    leaveLockFile(f.at("Plain"));

    const Links links = platform::livePublishedLinks(f.path);
    ASSERT_EQ(names(links), std::vector<std::string>{"Live"});
    EXPECT_EQ(links[0].terminal, live.terminal());
}

TEST(PublishedTerminal, AStaleLinkOnAReusedTerminalNumberIsNotListedAndHidesNothing) {
    Folder f;
    platform::PublishedTerminal live(f.path, "B live", false);
    // What a killed publisher leaves when its terminal number went to the live one: a link
    // (newer than the terminal, so times alone would not tell) and an unlocked lock file.
    link(live.terminal(), f.at("A dead"));
    leaveLockFile(platform::lockFileOf(f.path, "A dead"));
    // A link made by hand before its terminal number was reused: older than the node.
    link(live.terminal(), f.at("C by hand, stale"));
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.at("C by hand, stale").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);

    const Links links = platform::livePublishedLinks(f.path);
    ASSERT_EQ(names(links), std::vector<std::string>{"B live"});
    EXPECT_EQ(links[0].terminal, live.terminal());
}

TEST(PublishedTerminal, TwoLiveLinksAreBothListed) {
    Folder f;
    platform::PublishedTerminal mcu(f.path, "MCU", false);
    platform::PublishedTerminal smu(f.path, "SMU", true);
    // And a second name for the MCU's terminal, made by hand after it.
    link(mcu.terminal(), f.at("MCU alias"));

    const Links links = platform::livePublishedLinks(f.path);
    ASSERT_EQ(names(links), (std::vector<std::string>{"MCU", "MCU alias", "SMU"}));
    EXPECT_EQ(links[0].terminal, mcu.terminal());
    EXPECT_EQ(links[1].terminal, mcu.terminal());
    EXPECT_EQ(links[2].terminal, smu.terminal());
    EXPECT_NE(mcu.terminal(), smu.terminal());
}

TEST(PublishedTerminal, ANameIsTakenWhileItsPublisherLivesAndFreeOnceItHasGone) {
    Folder f;
    auto first = std::make_unique<platform::PublishedTerminal>(f.path, "MCU", false);
    EXPECT_THROW(platform::PublishedTerminal(f.path, "MCU", false), std::runtime_error);
    EXPECT_EQ(names(platform::livePublishedLinks(f.path)), std::vector<std::string>{"MCU"});

    first.reset();
    EXPECT_TRUE(platform::livePublishedLinks(f.path).empty());
    struct stat st {};
    EXPECT_NE(::lstat(f.at("MCU").c_str(), &st), 0);
    EXPECT_NE(::lstat(platform::lockFileOf(f.path, "MCU").c_str(), &st), 0);

    // A killed publisher's leftovers do not stand in the way.
    link("/dev/pts/0", f.at("SMU"));
    leaveLockFile(platform::lockFileOf(f.path, "SMU"));
    platform::PublishedTerminal again(f.path, "SMU", false);
    const Links links = platform::livePublishedLinks(f.path);
    ASSERT_EQ(names(links), std::vector<std::string>{"SMU"});
    EXPECT_EQ(links[0].terminal, again.terminal());
}
