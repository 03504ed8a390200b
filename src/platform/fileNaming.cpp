#include "fileNaming.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace platform {

namespace {

// linkat never replaces: a taken name (even a dangling symlink) gives EEXIST.
bool linkDescriptor(int fd, const std::string& target) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return false;
    // No /proc: linking the descriptor itself needs CAP_DAC_READ_SEARCH.
    return ::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0;
}

// File systems without hard links (FAT, some shares) refuse linkat so.
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

} // namespace

bool nameOpenFile(int fd, const std::string& hiddenPath, const std::string& target) {
    if (linkDescriptor(fd, target)) {
        if (!hiddenPath.empty())
            ::unlink(hiddenPath.c_str()); // one name less; a leftover is a dead temporary
        return true;
    }
    if (hiddenPath.empty() || !noHardLinks(errno))
        return false;
    // A hidden file held open on a file system without hard links: renamed without replacing.
    // Its lock still marks it ours, and renameat2 does not follow a symlink at either name.
    return ::renameat2(AT_FDCWD, hiddenPath.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
           0;
}

bool syncFolder(const std::string& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

} // namespace platform
