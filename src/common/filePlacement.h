#pragma once
// The one way every file of the program and the converter is placed: written whole into a
// fresh temporary in its own folder, flushed to disk, then given the first free name of
// stem + extension, stem + "-2" + extension, stem + "-3" + extension, ... by a link that
// never replaces anything (platform::nameOpenFile). One descriptor holds the temporary from
// its creation through the writing, the flush and the naming; it is never opened again by a
// name. The temporary is unnamed where the file system allows, else a hidden
// `.varnholt-<stem>.<n>.tmp` locked while it lives (platform::createLockedTemporary), so a crash leaves
// nothing that a later start cannot tell from a live save. A file, a symlink or a directory
// under a wanted name counts as taken, so nothing is ever written through a planted link or
// into a folder. Any thread; two placements at once never get the same name. The one
// exception, replaceFileAt, is for a file the user named to be replaced (a CI report).
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace common {

struct PlacementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The temporary a placement's writer fills. Write through fd(): read-write, empty, at offset
// 0, closed by the placement. A writer that can only take a path gets path(),
// /proc/self/fd/<fd>, which reaches this very file and no name in the folder.
class TempFile {
public:
    explicit TempFile(int fd) : fd_(fd), path_("/proc/self/fd/" + std::to_string(fd)) {}
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // So that writers taking a path (pictures, streams) are handed one as they are.
    operator const std::string&() const { return path_; }

private:
    int fd_;
    std::string path_;
};
using FileWrite = std::function<void(const TempFile&)>;

// Writes a new file at the first free name of stem + extension, stem + "-2" + extension, ...
// (stem may hold a folder). `write` gets a fresh temporary in the same folder and writes the
// whole file into it. The file is flushed to disk (fsync), then named without
// replacing; a symlink or a directory under the wanted name counts as taken. Returns the path
// given. Throws PlacementError with the cause; no temporary is left behind.
std::string placeNewFile(const std::string& stem, const std::string& extension,
                         const FileWrite& write);

// The same for a name the user gave (a companion's output file): exactly `path`, or a
// PlacementError ("exists; not replaced") when anything has that name.
std::string placeFileAt(const std::string& path, const FileWrite& write);

// A file the user named that must hold this run's result and nothing older (a CI report):
// written whole into a hidden, locked temporary in the same folder, flushed, then renamed over
// `path` in one step and the folder flushed. A symlink at `path` is replaced, not followed; a
// folder there is a PlacementError. When the new file cannot be placed, an earlier file at
// `path` is removed (withdrawFile) and the placement tried once more, since a full disk may
// have lacked just its room; a PlacementError then says what failed and that it was removed.
std::string replaceFileAt(const std::string& path, const FileWrite& write);

// Removes the file or symlink at `path` (never a folder), so that an earlier run's file is not
// taken for this one's; true when one was removed.
bool withdrawFile(const std::string& path);

// All or none, for a conversion's outputs: add each, then commit. Every file is written and
// flushed before the first is named. A failure in any write or naming removes every file of
// the batch and throws PlacementError. commit() returns the paths given, in the order added.
class FileBatch {
public:
    void add(std::string stem, std::string extension, FileWrite write);
    std::vector<std::string> commit();
    // After a failed commit: the index (in the order added) of the file whose write or naming
    // failed, for a message that names it.
    std::size_t failedEntry() const { return failedEntry_; }

private:
    struct Entry {
        std::string stem;
        std::string extension;
        FileWrite write;
    };
    std::vector<Entry> entries_;
    std::size_t failedEntry_ = 0;
};

} // namespace common
