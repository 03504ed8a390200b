#include "signalPipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int number) {
    // Only async-signal-safe calls here; errno belongs to the interrupted code.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

int installSignalPipe(std::initializer_list<int> numbers) {
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : numbers)
        if (::sigaction(number, &action, nullptr) != 0)
            return -1;
    return pipeEnds[0];
}

int takeSignal(int fd) {
    unsigned char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    return n == 1 ? byte : 0;
}

} // namespace platform
