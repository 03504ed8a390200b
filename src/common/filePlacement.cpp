#include "filePlacement.h"

#include "fileLock.h"
#include "fileNaming.h"
#include "pathName.h"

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

// A temporary that goes unless it was given its name: unnamed, or hidden and locked.
class Temporary {
public:
    Temporary(const std::string& stem, platform::Naming naming) {
        const std::string base = baseName(stem);
        // Mode 0666: the umask gives the placed file the permissions of an ordinary save (only
        // the owner's in a folder every user can write to).
        file_ = platform::createLockedTemporary(folderOf(stem), base, naming, 0666);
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
    // Renames the hidden temporary over `target` in one step (a file or a symlink there is
    // replaced, never followed; a folder is not); false with errno.
    bool replace(const std::string& target) {
        if (file_.hiddenPath.empty()) {
            errno = EINVAL;
            return false;
        }
        if (::rename(file_.hiddenPath.c_str(), target.c_str()) != 0)
            return false;
        file_.hiddenPath.clear();
        return true;
    }

private:
    platform::NewFile file_;
};

// Writes and flushes; the temporary is still unnamed afterwards.
Temporary writeTemporary(const std::string& stem, const std::string& extension,
                         const FileWrite& write,
                         platform::Naming naming = platform::Naming::UnnamedWherePossible) {
    Temporary temp(stem, naming);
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

namespace {
std::string replaceOnce(const std::string& path, const FileWrite& write) {
    // Hidden and locked from its creation, so that it can be renamed over the old file; a
    // crash leaves a dead temporary that the next start's cleanup knows.
    Temporary temp = writeTemporary(path, "", write, platform::Naming::Hidden);
    if (!temp.replace(path))
        throw PlacementError(path + ": cannot replace the file: " + cause(errno));
    platform::syncFolder(folderOf(path));
    return path;
}
} // namespace

std::string replaceFileAt(const std::string& path, const FileWrite& write) {
    try {
        return replaceOnce(path, write);
    } catch (const PlacementError& e) {
        // The old file must not pass for the new one. Its room may be what the new one
        // lacked (a full disk), so once it is gone the file is tried again.
        if (!withdrawFile(path))
            throw;
        try {
            return replaceOnce(path, write);
        } catch (const PlacementError&) {
            throw PlacementError(std::string(e.what()) + " (the earlier " + path + " was removed)");
        }
    }
}

bool withdrawFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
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
