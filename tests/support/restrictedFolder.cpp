#include "restrictedFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>

namespace testsupport {

namespace {

std::string freshFolder(const std::string& parent, const char* name) {
    const std::string path = parent + "/" + name;
    ::mkdir(path.c_str(), 0777);
    return path;
}

// The inode flags of a folder, through the ioctl that chattr uses.
bool setImmutable(const std::string& path, bool on, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!ok)
        *why = std::strerror(errno);
    ::close(fd);
    return ok;
}

} // namespace

SmallDisk::SmallDisk(const std::string& parent, const std::string& bytes)
    : path_(freshFolder(parent, "small-disk")) {
    const std::string options = "size=" + bytes;
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0)
        mounted_ = true;
    else
        why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
}

SmallDisk::~SmallDisk() {
    if (mounted_)
        ::umount2(path_.c_str(), MNT_DETACH);
}

FrozenFolder::FrozenFolder(const std::string& parent) : path_(freshFolder(parent, "frozen")) {
    std::string why;
    if (!setImmutable(path_, true, &why)) {
        why_ = "cannot make a folder immutable here (" + why + ")";
        return;
    }
    frozen_ = true;
    // Root may still create files if the flag did not take.
    const std::string probe = path_ + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        why_ = "an immutable folder still takes new files here";
    }
}

FrozenFolder::~FrozenFolder() {
    std::string why;
    if (frozen_)
        setImmutable(path_, false, &why);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

NoFallbackFolder::NoFallbackFolder(const std::string& parent) {
    if (const char* value = std::getenv("XDG_STATE_HOME")) {
        previous_ = value;
        hadPrevious_ = true;
    }
    const std::string file = parent + "/state-is-a-file";
    std::ofstream(file) << "not a folder\n";
    ::setenv("XDG_STATE_HOME", file.c_str(), 1);
}

NoFallbackFolder::~NoFallbackFolder() {
    if (hadPrevious_)
        ::setenv("XDG_STATE_HOME", previous_.c_str(), 1);
    else
        ::unsetenv("XDG_STATE_HOME");
}

} // namespace testsupport
