#include "fileLock.h"

#include "sharedFolder.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Hidden names tried before giving up on a folder.
constexpr int hiddenAttempts = 100;
// What begins every hidden temporary's name: a mark of this program, so that a cleanup never
// takes a user's own `.notes.2026.tmp`.
const std::string hiddenPrefix = ".varnholt-";
const std::string hiddenSuffix = ".tmp";
// A lock-free hidden temporary that is empty and this young may be a live program's in the
// moment between its creation and its lock: left for a later look.
constexpr std::time_t youngest_s = 2;

// The errors by which a file system says it has no unnamed files (EISDIR: kernels before 3.11).
bool unnamedRefused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int lockOrClose(int fd, int how) {
    if (fd < 0)
        return -1;
    if (::flock(fd, how) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::string folderOrDot(const std::string& folder) {
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

NewFile createLockedTemporary(const std::string& folder, const std::string& base, Naming naming,
                              unsigned mode) {
    NewFile file;
    mode = creationMode(folder, mode);
    // The lock is taken waiting: only a cleanup's look can hold it, and only for a moment.
    if (naming == Naming::UnnamedWherePossible) {
        file.fd = lockOrClose(
            ::open(folderOrDot(folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(mode)),
            LOCK_EX);
        if (file.fd >= 0 || !unnamedRefused(errno)) {
            file.error = file.fd >= 0 ? 0 : errno;
            return file;
        }
    }
    const std::string prefix =
        (folder.empty() ? std::string() : folder + "/") + hiddenPrefix + base.substr(0, 100) + ".";
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    for (int attempt = 0; attempt < hiddenAttempts; ++attempt) {
        const unsigned tag = seed() ^ (counter.fetch_add(1) * 2654435761u);
        const std::string path = prefix + std::to_string(tag) + hiddenSuffix;
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (fd < 0 && errno == EEXIST)
            continue;
        file.fd = lockOrClose(fd, LOCK_EX);
        if (file.fd < 0) {
            file.error = errno;
            if (fd >= 0)
                ::unlink(path.c_str());
            return file;
        }
        file.hiddenPath = path;
        return file;
    }
    file.error = EEXIST;
    return file;
}

bool isTemporaryName(const std::string& name) {
    if (name.size() < hiddenPrefix.size() + 1 + 1 + 1 + hiddenSuffix.size() ||
        name.compare(0, hiddenPrefix.size(), hiddenPrefix) != 0 ||
        name.compare(name.size() - hiddenSuffix.size(), hiddenSuffix.size(), hiddenSuffix) != 0)
        return false;
    const std::string body =
        name.substr(hiddenPrefix.size(), name.size() - hiddenPrefix.size() - hiddenSuffix.size());
    const std::size_t dot = body.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == body.size())
        return false;
    for (std::size_t i = dot + 1; i < body.size(); ++i)
        if (body[i] < '0' || body[i] > '9')
            return false;
    return true;
}

std::vector<std::string> removeDeadTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    DIR* d = ::opendir(folderOrDot(folder).c_str());
    if (!d)
        return removed;
    const int dirFd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!isTemporaryName(name))
            continue;
        // O_NONBLOCK: a fifo planted under such a name must not hold up the start.
        const int fd = ::openat(dirFd, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Another user's file is never this program's leftover, whatever its name.
        const bool dead = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          (st.st_size > 0 || std::time(nullptr) - st.st_ctime >= youngest_s);
        // Only while the name still leads to the file just looked at.
        struct stat now {};
        if (dead && ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0)
            removed.push_back(name);
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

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

int openLockedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || tryLockFile(fd, LockMode::Exclusive))
        return fd;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

} // namespace platform
