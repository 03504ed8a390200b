#include "sharedFolder.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex noticeLock;
std::function<void(const std::string&)> noticeTo; // guarded by noticeLock
std::set<std::string> toldFolders;                  // guarded by noticeLock

std::string absolute(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/')
        return folder;
    char here[4096];
    if (!::getcwd(here, sizeof here))
        return folder.empty() ? std::string(".") : folder;
    return folder.empty() || folder == "." ? std::string(here) : std::string(here) + "/" + folder;
}

void tell(const std::string& folder) {
    const std::string where = absolute(folder);
    std::lock_guard<std::mutex> guard(noticeLock);
    if (!toldFolders.insert(where).second)
        return;
    const std::string text = sharedFolderText(where);
    if (noticeTo)
        noticeTo(text);
    else
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
}

} // namespace

bool isSharedFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}

unsigned creationMode(const std::string& folder, unsigned mode) {
    if (!isSharedFolder(folder))
        return mode;
    tell(folder);
    return mode & 0700u;
}

std::string sharedFolderText(const std::string& folder) {
    return "writing into " + folder +
           ", a folder that every user can write to: its new files are readable by this user only";
}

void setSharedFolderNotice(std::function<void(const std::string& text)> notice) {
    std::lock_guard<std::mutex> guard(noticeLock);
    noticeTo = std::move(notice);
}

} // namespace platform
