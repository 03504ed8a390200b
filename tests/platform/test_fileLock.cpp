// Locked temporaries and their naming: locked before anything sees them, named by their
// descriptor without ever replacing, and told apart from other files by their name's form.
#include "fileLock.h"
#include "fileNaming.h"
#include "sharedFolder.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a second open of the same file can take its lock.
bool lockFree(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

} // namespace

TEST(LockedTemporary, LockedFromTheStartAndNamedByItsDescriptor) {
    for (const platform::Naming naming :
         {platform::Naming::UnnamedWherePossible, platform::Naming::Hidden}) {
        const bool hidden = naming == platform::Naming::Hidden;
        SCOPED_TRACE(hidden ? "hidden" : "unnamed");
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const platform::NewFile file = platform::createLockedTemporary(folder, "log.xlsx", naming);
        ASSERT_GE(file.fd, 0) << std::strerror(file.error);
        if (hidden) {
            ASSERT_EQ(entries(folder).size(), 1u);
            EXPECT_EQ(folder + "/" + entries(folder)[0], file.hiddenPath);
            EXPECT_TRUE(platform::isTemporaryName(entries(folder)[0]));
        } else {
            EXPECT_TRUE(entries(folder).empty()); // ext4 and tmpfs take unnamed files
            EXPECT_TRUE(file.hiddenPath.empty());
        }
        EXPECT_FALSE(lockFree("/proc/self/fd/" + std::to_string(file.fd)));
        ASSERT_EQ(::write(file.fd, "whole", 5), 5);
        ASSERT_TRUE(platform::nameOpenFile(file.fd, file.hiddenPath, folder + "/log.xlsx"));
        EXPECT_EQ(entries(folder), std::vector<std::string>{"log.xlsx"});
        EXPECT_EQ(readText(folder + "/log.xlsx"), "whole");
        EXPECT_FALSE(lockFree(folder + "/log.xlsx")) << "still held by its writer";
        ::close(file.fd);
        EXPECT_TRUE(lockFree(folder + "/log.xlsx"));
    }
}

// Whatever holds the name stays as it was, and the file stays unnamed for another try.
TEST(LockedTemporary, NamingNeverReplaces) {
    struct Case {
        const char* name;
        std::function<void(const std::string& target)> plant;
    };
    const Case cases[] = {
        {"a file", [](const std::string& t) { std::ofstream(t) << "old"; }},
        {"a dangling symlink",
         [](const std::string& t) { ASSERT_EQ(::symlink("/nowhere", t.c_str()), 0); }},
        {"a directory", [](const std::string& t) { ASSERT_EQ(::mkdir(t.c_str(), 0777), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string target = folder + "/log.xlsx";
        c.plant(target);
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        const platform::NewFile file = platform::createLockedTemporary(folder, "log.xlsx");
        ASSERT_GE(file.fd, 0);
        ASSERT_EQ(::write(file.fd, "new", 3), 3);
        errno = 0;
        EXPECT_FALSE(platform::nameOpenFile(file.fd, file.hiddenPath, target));
        EXPECT_EQ(errno, EEXIST);
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"log.xlsx"});
        EXPECT_TRUE(platform::nameOpenFile(file.fd, file.hiddenPath, folder + "/log-2.xlsx"));
        EXPECT_EQ(readText(folder + "/log-2.xlsx"), "new");
        ::close(file.fd);
    }
}

TEST(LockedTemporary, TheFormOfAHiddenTemporaryName) {
    const std::pair<const char*, bool> cases[] = {
        {".varnholt-2021-06-30-09-05-McuData.3141592653.tmp", true},
        {".varnholt-x.journal.7.tmp", true},
        {".varnholt-a.0.tmp", true},
        {".2021-06-30-09-05-McuData.3141592653.tmp", false}, // not our mark: a user's file
        {".thesis.2026.tmp", false},
        {".varnholt-notes.tmp", false}, // no number
        {".varnholt-.5.tmp", false},    // no base
        {".varnholt-a.5x.tmp", false},  // not only digits
        {".varnholt-a.5.tmp.bak", false},
        {"varnholt-a.5.tmp", false}, // not hidden
        {".varnholt-a..tmp", false},
        {".varnholt-.tmp", false},
        {".tmp", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(platform::isTemporaryName(name), expected) << name;
}

// In a folder every user can write to (sticky and world-writable, as /tmp) a new file is the
// user's alone whatever the umask, and that is told once for the folder; elsewhere the umask
// holds.
TEST(LockedTemporary, PrivateInAFolderEveryUserCanWriteTo) {
    struct Case {
        const char* name;
        mode_t folderMode;
        bool shared;
    };
    const Case cases[] = {
        {"the user's own folder", 0755, false},
        {"sticky and world-writable", 01777, true},
        {"world-writable, not sticky", 0777, false},
        {"sticky, writable by the group only", 01770, false},
    };
    std::vector<std::string> told;
    platform::setSharedFolderNotice([&told](const std::string& text) { told.push_back(text); });
    const mode_t previous = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/work";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        told.clear();
        for (const platform::Naming naming :
             {platform::Naming::UnnamedWherePossible, platform::Naming::Hidden}) {
            for (const unsigned mode : {0666u, 0644u}) {
                const platform::NewFile file =
                    platform::createLockedTemporary(folder, "log.xlsx", naming, mode);
                ASSERT_GE(file.fd, 0) << std::strerror(file.error);
                struct stat st {};
                ASSERT_EQ(::fstat(file.fd, &st), 0);
                EXPECT_EQ(st.st_mode & 07777, c.shared ? 0600u : 0644u) << std::oct << mode;
                ::close(file.fd);
                if (!file.hiddenPath.empty())
                    ::unlink(file.hiddenPath.c_str());
            }
        }
        EXPECT_EQ(told, c.shared ? std::vector<std::string>{platform::sharedFolderText(folder)}
                                 : std::vector<std::string>{});
    }
    ::umask(previous);
    platform::setSharedFolderNotice({});
}
