#include "runtimeFolder.h"

#include "portFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string privateRuntimeFolder() {
    // Relative values are ignored, as the XDG rules ask of XDG_RUNTIME_DIR itself.
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp");
    return base + "/varnholt-runtime-" + std::to_string(::geteuid());
}

std::string ensureRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] != '\0')
        return {};
    const std::string folder = privateRuntimeFolder();
    // mkdir never follows a symlink in the last element; O_NOFOLLOW then opens the real
    // folder or nothing, and every check is made on that open folder, not on its name.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make " + folder + ": " + std::strerror(errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return folder + " is not a folder of this user's: " + std::strerror(errno);
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        why = notPrivateCause(st);
    // Qt wants exactly 0700 and would say so; the owner may set that on his own folder.
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        why = std::string("cannot set its mode to 0700: ") + std::strerror(errno);
    ::close(fd);
    if (!why.empty())
        return folder + " cannot serve as the runtime folder: " + why;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    return {};
}

} // namespace platform
