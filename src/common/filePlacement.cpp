#include "filePlacement.h"

#include "fileLock.h"
#include "fileNaming.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// Names tried before giving up: far more than a folder of one minute's files ever holds.
constexpr int maxSuffix = 10000;

std::string cause(int error) {
    return std::strerror(error);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A temporary that goes unless it was given its name: unnamed, or hidden and locked.
class Temporary {
public:
    explicit Temporary(const std::string& stem) {
        const auto slash = stem.rfind('/');
        const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
        // Mode 0666: the umask gives the placed file the permissions of an ordinary save (only
        // the owner's in a folder every user can write to).
        file_ = platform::createLockedTemporary(folderOf(stem), base,
                                                platform::Naming::UnnamedWherePossible, 0666);
        if (file_.fd < 0)
            throw PlacementError("cannot create a file in " + folderOf(stem) + ": " +
                                 cause(file_.error));
    }
    ~Temporary() {
        if (file_.fd >= 0)
            ::close(file_.fd);
        if (!file_.hiddenPath.empty())
            ::unlink(file_.hiddenPath.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    Temporary(Temporary&& o) noexcept : file_(std::move(o.file_)) {
        o.file_.fd = -1;
        o.file_.hiddenPath.clear();
    }

    int fd() const { return file_.fd; }
    // Names it `target` without replacing; false with errno.
    bool name(const std::string& target) {
        if (!platform::nameOpenFile(file_.fd, file_.hiddenPath, target))
            return false;
        file_.hiddenPath.clear();
        return true;
    }

private:
    platform::NewFile file_;
};

// Writes and flushes; the temporary is still unnamed afterwards.
Temporary writeTemporary(const std::string& stem, const std::string& extension,
                         const FileWrite& write) {
    Temporary temp(stem);
    try {
        write(TempFile(temp.fd()));
    } catch (const std::exception& e) {
        throw PlacementError(std::string(e.what()));
    }
    // On disk before it is named: after a power cut the name never leads to a torn file. The
    // sync covers whatever descriptor the writer wrote through: it is one file.
    if (::fsync(temp.fd()) != 0)
        throw PlacementError("cannot flush " + stem + extension + " to disk: " + cause(errno));
    return temp;
}

std::string candidate(const std::string& stem, const std::string& extension, int n) {
    return n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
}

// Gives the temporary the first free name from the `from`-th on.
std::string nameFirstFree(Temporary& temp, const std::string& stem, const std::string& extension,
                          int from = 1) {
    for (int n = from; n <= maxSuffix; ++n) {
        const std::string target = candidate(stem, extension, n);
        if (temp.name(target)) {
            // The name itself on disk too; a folder that cannot be synced (some network
            // shares) still holds the file, so this is best effort.
            platform::syncFolder(folderOf(target));
            return target;
        }
        if (errno != EEXIST)
            throw PlacementError("cannot name " + target + ": " + cause(errno));
    }
    throw PlacementError("no free name for " + stem + extension);
}

bool nameIsFree(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The first number under which every file of a batch finds its name free, so that the files of
// one conversion share it (`x-2.xlsx` beside `x-2.txt`). Only a look: the naming itself still
// never replaces, and a name taken between the look and the link moves that file alone on.
template <typename Entries>
int firstCommonNumber(const Entries& entries) {
    for (int n = 1; n <= maxSuffix; ++n) {
        bool free = true;
        for (const auto& e : entries)
            free = free && nameIsFree(candidate(e.stem, e.extension, n));
        if (free)
            return n;
    }
    return 1;
}

} // namespace

std::string placeNewFile(const std::string& stem, const std::string& extension,
                         const FileWrite& write) {
    Temporary temp = writeTemporary(stem, extension, write);
    return nameFirstFree(temp, stem, extension);
}

std::string placeFileAt(const std::string& path, const FileWrite& write) {
    Temporary temp = writeTemporary(path, "", write);
    if (!temp.name(path))
        throw PlacementError(path + (errno == EEXIST ? ": exists; not replaced"
                                                     : ": cannot name the file: " + cause(errno)));
    platform::syncFolder(folderOf(path));
    return path;
}

void FileBatch::add(std::string stem, std::string extension, FileWrite write) {
    entries_.push_back({std::move(stem), std::move(extension), std::move(write)});
}

std::vector<std::string> FileBatch::commit() {
    std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    // Everything written first, so that a full disk or a failing writer names nothing.
    std::vector<Temporary> temps;
    temps.reserve(entries.size());
    failedEntry_ = 0;
    for (const Entry& e : entries) {
        temps.push_back(writeTemporary(e.stem, e.extension, e.write));
        ++failedEntry_;
    }
    failedEntry_ = 0;
    const int number = firstCommonNumber(entries);
    std::vector<std::string> placed;
    try {
        for (std::size_t i = 0; i < entries.size(); ++i, ++failedEntry_)
            placed.push_back(nameFirstFree(temps[i], entries[i].stem, entries[i].extension, number));
    } catch (...) {
        for (const std::string& path : placed)
            ::unlink(path.c_str());
        throw;
    }
    return placed;
}

} // namespace common
