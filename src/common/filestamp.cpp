#include "filestamp.h"

#include <sys/stat.h>

namespace filestamp {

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

namespace {
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
} // namespace

std::string freeFileName(const std::string& stem, const std::string& extension) {
    std::string name = stem + extension;
    for (int n = 2; exists(name); ++n)
        name = stem + "-" + std::to_string(n) + extension;
    return name;
}

} // namespace filestamp
