#include "fileStamp.h"

namespace common {

std::string localTimeText(std::time_t when, const char* format) {
    std::tm local{};
    localtime_r(&when, &local);
    char buf[64];
    return std::string(buf, std::strftime(buf, sizeof buf, format, &local));
}

std::string fileStamp(std::time_t when) {
    return localTimeText(when, "%Y-%m-%d-%H-%M");
}

std::string fileStamp() {
    return fileStamp(std::time(nullptr));
}

} // namespace common
