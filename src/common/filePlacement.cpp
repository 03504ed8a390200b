#include "filePlacement.h"

#include "fileNaming.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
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

// A temporary that removes itself unless it was given its name.
class Temporary {
public:
    explicit Temporary(const std::string& stem) {
        const std::string folder = folderOf(stem);
        const auto slash = stem.rfind('/');
        const std::string base =
            (slash == std::string::npos ? stem : stem.substr(slash + 1)).substr(0, 100);
        static std::atomic<unsigned> counter{0};
        std::random_device seed;
        int error = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const unsigned tag = seed() ^ (counter.fetch_add(1) * 2654435761u);
            const std::string name = folder + "/." + base + "." + std::to_string(tag) + ".tmp";
            // Mode 0666: the umask gives the placed file the permissions of an ordinary save.
            const int fd =
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                path_ = name;
                return;
            }
            error = errno;
            if (error != EEXIST)
                break;
        }
        throw PlacementError("cannot create a file in " + folder + ": " + cause(error));
    }
    ~Temporary() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    Temporary(Temporary&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }

    const std::string& path() const { return path_; }
    void released() { path_.clear(); }

private:
    std::string path_;
};

// Writes and flushes; the temporary is still unnamed afterwards.
Temporary writeTemporary(const std::string& stem, const std::string& extension,
                         const std::function<void(const std::string&)>& write) {
    Temporary temp(stem);
    try {
        write(temp.path());
    } catch (const std::exception& e) {
        throw PlacementError(std::string(e.what()));
    }
    // On disk before it is named: after a power cut the name never leads to a torn file.
    // O_NOFOLLOW: the writer must have left a plain file, not a link, under our name.
    const int fd = ::open(temp.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw PlacementError("cannot flush " + stem + extension + " to disk: " + cause(error));
    }
    ::close(fd);
    return temp;
}

std::string candidate(const std::string& stem, const std::string& extension, int n) {
    return n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension;
}

// Gives the temporary the first free name.
std::string nameFirstFree(Temporary& temp, const std::string& stem, const std::string& extension) {
    for (int n = 1; n <= maxSuffix; ++n) {
        const std::string target = candidate(stem, extension, n);
        if (platform::nameWithoutReplacing(temp.path(), target)) {
            temp.released();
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

} // namespace

std::string placeNewFile(const std::string& stem, const std::string& extension,
                         const std::function<void(const std::string& tempPath)>& write) {
    Temporary temp = writeTemporary(stem, extension, write);
    return nameFirstFree(temp, stem, extension);
}

std::string placeFileAt(const std::string& path,
                        const std::function<void(const std::string& tempPath)>& write) {
    Temporary temp = writeTemporary(path, "", write);
    if (!platform::nameWithoutReplacing(temp.path(), path))
        throw PlacementError(path + (errno == EEXIST ? ": exists; not replaced"
                                                     : ": cannot name the file: " + cause(errno)));
    temp.released();
    platform::syncFolder(folderOf(path));
    return path;
}

void FileBatch::add(std::string stem, std::string extension,
                    std::function<void(const std::string&)> write) {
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
    std::vector<std::string> placed;
    try {
        for (std::size_t i = 0; i < entries.size(); ++i, ++failedEntry_)
            placed.push_back(nameFirstFree(temps[i], entries[i].stem, entries[i].extension));
    } catch (...) {
        for (const std::string& path : placed)
            ::unlink(path.c_str());
        throw;
    }
    return placed;
}

} // namespace common
