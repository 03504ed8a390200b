#include "publishedPort.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A link of that name that leads to a live terminal belongs to another simulator.
bool liveLink(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat st {};
    return ::realpath(path.c_str(), resolved) && ::stat(resolved, &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

PublishedPort::PublishedPort(const std::string& dir, const std::string& name, bool keepFarEndOpen) {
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

    ::mkdir(dir.c_str(), 0700);
    const std::string link = dir + "/" + name;
    if (liveLink(link)) {
        closeMaster();
        throw std::runtime_error(link + " is published by a running simulator");
    }
    ::unlink(link.c_str()); // a link left by a simulator that was killed
    if (::symlink(terminal_.c_str(), link.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        closeMaster();
        throw std::runtime_error("cannot publish " + link + ": " + why);
    }
    link_ = link;
}

PublishedPort::~PublishedPort() {
    unpublish();
    closeMaster();
}

void PublishedPort::unpublish() {
    if (!link_.empty()) {
        ::unlink(link_.c_str());
        link_.clear();
    }
}

void PublishedPort::closeMaster() {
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
