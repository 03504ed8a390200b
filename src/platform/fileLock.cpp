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
    if (!tryLockFile(fd, LockMode::Exclusive)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}
} // namespace

bool tryLockFile(int fd, LockMode mode) {
    const int operation = (mode == LockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}

void unlockFile(int fd) {
    ::flock(fd, LOCK_UN);
}

Holder lockHolder(int fd) {
    if (tryLockFile(fd, LockMode::Shared)) {
        unlockFile(fd);
        return Holder::Nobody;
    }
    return errno == EWOULDBLOCK ? Holder::Another : Holder::Unknown;
}

int createLockedFile(const std::string& path) {
    return lockOrClose(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644));
}

int openLockedFile(const std::string& path) {
    return lockOrClose(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
}

} // namespace platform
