#include "fileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {
int lockOrClose(int fd) {
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
} // namespace

int createLockedFile(const std::string& path) {
    return lockOrClose(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
}

int openLockedFile(const std::string& path) {
    return lockOrClose(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
}

} // namespace platform
