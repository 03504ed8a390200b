#include "rowTime.h"

#include <ctime>
#include <fstream>

namespace common {

namespace {

std::int64_t milliseconds(clockid_t clock) {
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0)
        return -1;
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string readBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!std::getline(in, id) || id.empty() || id.size() > 64)
        return {};
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return {};
    return id;
}

} // namespace

RowTime rowTimeNow() {
    const std::int64_t wall = milliseconds(CLOCK_REALTIME);
    return {wall, milliseconds(CLOCK_BOOTTIME)};
}

const std::string& bootId() {
    static const std::string id = readBootId();
    return id;
}

} // namespace common
