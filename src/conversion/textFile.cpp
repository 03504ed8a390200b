#include "textFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace conversion {

void writeTextFile(int fd, const std::string& name, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));
        p += n;
        left -= std::size_t(n);
    }
}

} // namespace conversion
