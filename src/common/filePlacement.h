#pragma once
// The one way every file of the program and the converter is placed: written whole under a
// fresh temporary name in its own folder, flushed to disk, then given the first free name of
// stem + extension, stem + "-2" + extension, stem + "-3" + extension, ... by a rename that
// never replaces anything (platform::nameWithoutReplacing). A file, a symlink or a directory
// under a wanted name counts as taken, so nothing is ever written through a planted link or
// into a folder. Any thread; two placements at once never get the same name.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace common {

struct PlacementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes a new file at the first free name of stem + extension, stem + "-2" + extension, ...
// (stem may hold a folder). `write` gets the path of a fresh temporary file in the same folder
// and writes the whole file there. The file is flushed to disk (fsync), then named without
// replacing; a symlink or a directory under the wanted name counts as taken. Returns the path
// given. Throws PlacementError with the cause; no temporary is left behind.
std::string placeNewFile(const std::string& stem, const std::string& extension,
                         const std::function<void(const std::string& tempPath)>& write);

// The same for a name the user gave (a companion's output file): exactly `path`, or a
// PlacementError ("exists; not replaced") when anything has that name.
std::string placeFileAt(const std::string& path,
                        const std::function<void(const std::string& tempPath)>& write);

// All or none, for a conversion's outputs: add each, then commit. Every file is written and
// flushed before the first is named. A failure in any write or naming removes every file of
// the batch and throws PlacementError. commit() returns the paths given, in the order added.
class FileBatch {
public:
    void add(std::string stem, std::string extension,
             std::function<void(const std::string&)> write);
    std::vector<std::string> commit();
    // After a failed commit: the index (in the order added) of the file whose write or naming
    // failed, for a message that names it.
    std::size_t failedEntry() const { return failedEntry_; }

private:
    struct Entry {
        std::string stem;
        std::string extension;
        std::function<void(const std::string&)> write;
    };
    std::vector<Entry> entries_;
    std::size_t failedEntry_ = 0;
};

} // namespace common
