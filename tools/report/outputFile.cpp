#include "outputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace report {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

void writeNewFile(const std::string& path, const std::function<void(const std::string&)>& write) {
    if (nameTaken(path))
        throw OutputError(path + ": exists; not replaced");
    std::string temp = folderOf(path) + "/.varnholt-report-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw OutputError(path + ": cannot create a file in its folder: " + std::strerror(errno));
    // mkstemp makes the file private; the report gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    auto fail = [&](const std::string& why) {
        ::unlink(temp.c_str());
        throw OutputError(path + ": " + why);
    };
    try {
        write(temp);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    const int sync = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (sync < 0 || ::fsync(sync) != 0) {
        const int cause = errno;
        if (sync >= 0)
            ::close(sync);
        fail(std::string("cannot flush to disk: ") + std::strerror(cause));
    }
    ::close(sync);
    if (::link(temp.c_str(), path.c_str()) != 0) {
        const int cause = errno;
        fail(cause == EEXIST ? std::string("exists; not replaced") : std::string("cannot name the file: ") + std::strerror(cause));
    }
    ::unlink(temp.c_str());
}

} // namespace report
