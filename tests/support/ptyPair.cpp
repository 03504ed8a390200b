#include "ptyPair.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

PtyPair::PtyPair() {
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    slavePath_ = name;
}

PtyPair::~PtyPair() {
    if (slave_ >= 0)
        ::close(slave_);
    hangUp();
}

bool PtyPair::send(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(master_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

long PtyPair::receive(void* data, size_t size, int timeout_ms) {
    pollfd pfd{master_, POLLIN, 0};
    if (::poll(&pfd, 1, timeout_ms) <= 0)
        return 0;
    return long(::read(master_, data, size));
}

void PtyPair::hangUp() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

} // namespace testsupport
