#include "publishedTerminal.h"

#include "portFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Unix98 pty slaves: majors 136 to 143.
constexpr unsigned firstPtySlaveMajor = 136;
constexpr unsigned ptySlaveMajors = 8;

bool olderThan(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

enum class Lock { None, Held, Free };

// Whether a publisher holds the lock file (tested, never taken: a publisher starting now
// must not find it taken by us).
Lock lockState(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Lock::None : Lock::Free;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool tested = ::fcntl(fd, F_OFD_GETLK, &probe) == 0;
    ::close(fd);
    return tested && probe.l_type != F_UNLCK ? Lock::Held : Lock::Free;
}

} // namespace

bool isPseudoTerminal(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= firstPtySlaveMajor && m < firstPtySlaveMajor + ptySlaveMajors;
}

std::string lockFileOf(const std::string& folder, const std::string& name) {
    return folder + "/." + name + ".lock";
}

std::vector<PublishedLink> livePublishedLinks(const std::string& folder, std::string* refusal) {
    std::vector<PublishedLink> links;
    const std::string refused = portFolderRefusal(folder);
    if (refusal)
        *refusal = refused;
    if (!refused.empty())
        return links;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return links;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string link = folder + "/" + name;
        struct stat linkStat {};
        if (::lstat(link.c_str(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode))
            continue;
        char resolved[PATH_MAX];
        struct stat target {};
        if (!::realpath(link.c_str(), resolved) || ::stat(resolved, &target) != 0 ||
            !isPseudoTerminal(target))
            continue;
        const Lock lock = lockState(lockFileOf(folder, name));
        switch (lock) {
        case Lock::Held:
            break;
        case Lock::Free:
            continue; // its publisher has gone
        case Lock::None:
            // Made by hand: a link older than its terminal predates that terminal.
            if (olderThan(linkStat.st_mtim, target.st_ctim))
                continue;
            break;
        }
        links.push_back({name, resolved, lock == Lock::Held});
    }
    ::closedir(d);
    std::sort(links.begin(), links.end(),
              [](const PublishedLink& a, const PublishedLink& b) { return a.name < b.name; });
    return links;
}

PublishedTerminal::PublishedTerminal(const std::string& folder, const std::string& name,
                                     bool keepFarEndOpen) {
    preparePortFolder(folder);
    char terminal[256] = {};
    if (::openpty(&master_, &farEnd_, terminal, nullptr, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    terminal_ = terminal;
    termios raw{};
    ::tcgetattr(farEnd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(farEnd_, TCSANOW, &raw);
    if (!keepFarEndOpen) {
        ::close(farEnd_);
        farEnd_ = -1;
    }

    const std::string link = folder + "/" + name;
    const std::string lockPath = lockFileOf(folder, name);
    lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (lock_ < 0 || ::fcntl(lock_, F_OFD_SETLK, &whole) != 0) {
        const int why = errno;
        if (lock_ >= 0)
            ::close(lock_);
        lock_ = -1;
        closeMaster();
        if (why == EAGAIN || why == EACCES)
            throw std::runtime_error(link + " is published by a running simulator");
        throw std::runtime_error("cannot lock " + lockPath + ": " + std::strerror(why));
    }
    lockPath_ = lockPath;
    ::unlink(link.c_str()); // a link left by a publisher that was killed
    if (::symlink(terminal_.c_str(), link.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        unpublish();
        closeMaster();
        throw std::runtime_error("cannot publish " + link + ": " + why);
    }
    link_ = link;
}

PublishedTerminal::~PublishedTerminal() {
    unpublish();
    closeMaster();
}

void PublishedTerminal::unpublish() {
    if (!link_.empty()) {
        ::unlink(link_.c_str());
        link_.clear();
    }
    // The lock file goes while we hold its lock, so no publisher takes it over half removed.
    if (!lockPath_.empty()) {
        ::unlink(lockPath_.c_str());
        lockPath_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

void PublishedTerminal::closeMaster() {
    if (farEnd_ >= 0) {
        ::close(farEnd_);
        farEnd_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

bool endWithParent() {
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    return ::getppid() == parent;
}

} // namespace platform
