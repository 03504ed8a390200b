#include "portFolder.h"

#include "runtimeFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string virtualPortFolder() {
    // A relative value is to be ignored (the XDG base directory rules).
    // The companions' own stand-in for a missing XDG_RUNTIME_DIR (runtimeFolder.h) is no
    // runtime folder of the session: the ports stay where the simulators, started without
    // it, publish them.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && runtime != privateRuntimeFolder())
        return std::string(runtime) + "/varnholt-ports";
    return "/tmp/varnholt-ports-" + std::to_string(::getuid());
}

std::string notPrivateCause(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return "it belongs to uid " + std::to_string(st.st_uid) + ", not to this user (uid " +
               std::to_string(::geteuid()) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("group or others may write to it (mode ") + mode + ")";
    }
    return {};
}

std::string portFolderRefusal(const std::string& folder, bool* missing) {
    if (missing)
        *missing = false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            if (missing)
                *missing = true;
            return {};
        }
        return std::string("cannot look at it: ") + std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    return notPrivateCause(st);
}

void preparePortFolder(const std::string& folder) {
    // mkdir never follows a link in the last element: a planted link makes it fail (EEXIST)
    // and the check below names it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot make the virtual port folder " + folder + ": " +
                                 std::strerror(errno));
    bool missing = false;
    const std::string refusal = portFolderRefusal(folder, &missing);
    if (missing)
        throw std::runtime_error("the virtual port folder " + folder +
                                 " went away while it was made");
    if (!refusal.empty())
        throw std::runtime_error("refused the virtual port folder " + folder + ": " + refusal);
}

} // namespace platform
