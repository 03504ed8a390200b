#include "fileStamp.h"

namespace common {

std::string fileStamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M", &local);
    return buf;
}

std::string fileStamp() {
    return fileStamp(std::time(nullptr));
}

} // namespace common
