#include "fallbackFolder.h"

#include "portFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace platform {

namespace {

bool absolute(const char* value) {
    return value && value[0] == '/';
}

// Why `folder` is not a private folder of this user; empty when it is. `missing` is set when
// nothing has the name.
std::string refusal(const std::string& folder, bool* missing) {
    *missing = false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        *missing = errno == ENOENT;
        return std::strerror(errno);
    }
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link, not a folder";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    return notPrivateCause(st);
}

} // namespace

std::string fallbackFolderPath() {
    // A relative value is to be ignored (the XDG base directory rules).
    const char* state = std::getenv("XDG_STATE_HOME");
    if (absolute(state))
        return std::string(state) + "/varnholt";
    const char* home = std::getenv("HOME");
    if (absolute(home))
        return std::string(home) + "/.local/state/varnholt";
    return {};
}

std::string fallbackFolder(std::string* cause) {
    const std::string folder = fallbackFolderPath();
    const auto refuse = [&](const std::string& why) {
        if (cause)
            *cause = why;
        return std::string();
    };
    if (folder.empty())
        return refuse("neither HOME nor XDG_STATE_HOME names a folder");
    // The parents (~/.local/state) as the XDG rules make them; only the last one must be
    // private, it alone holds the rows.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return refuse(folder + ": cannot make " + parent + ": " + std::strerror(errno));
    }
    // mkdir never follows a link in the last element: a planted one fails here with EEXIST
    // and is named by the check.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(folder + ": cannot be made: " + std::strerror(errno));
    bool missing = false;
    const std::string why = refusal(folder, &missing);
    if (!why.empty())
        return refuse(folder + ": " + why);
    return folder;
}

std::string existingFallbackFolder() {
    const std::string folder = fallbackFolderPath();
    bool missing = false;
    if (folder.empty() || !refusal(folder, &missing).empty())
        return {};
    return folder;
}

void writeWithFallback(const std::string& folder, const Fallback& fallback,
                       const std::function<void(const std::string& folder)>& write) {
    std::string first;
    try {
        write(folder);
        return;
    } catch (const std::exception& e) {
        if (!fallback)
            throw;
        first = e.what();
    }
    std::string why;
    const std::string other = fallback.folder(&why);
    if (other.empty())
        throw std::runtime_error(first + "; no fallback folder: " + why);
    if (other == folder)
        throw std::runtime_error(first);
    try {
        write(other);
    } catch (const std::exception& e) {
        throw std::runtime_error(first + "; " + e.what());
    }
    if (fallback.told)
        fallback.told(shortCause(first), other);
}

std::string shortCause(const std::string& failure) {
    const std::size_t colon = failure.rfind(": ");
    return colon == std::string::npos ? failure : failure.substr(colon + 2);
}

std::string fallbackText(const std::string& cause, const std::string& folder) {
    return "The working folder cannot be written (" + cause + "); the log goes to " + folder;
}

} // namespace platform
