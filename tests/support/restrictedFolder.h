#pragma once
// Folders where saving fails, for tests that run as root (permission bits stop nothing):
// a tiny tmpfs that fills up at once, and a folder made immutable with chattr +i.
// Each says why it could not be made, so a test can skip with that message.
#include <string>
#include <vector>

namespace testsupport {

// A tmpfs of `bytes` mounted on a fresh folder under `parent`; unmounted on destruction.
class SmallDisk {
public:
    SmallDisk(const std::string& parent, const std::string& bytes = "64k");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // Empty when mounted; else why not.
    const std::string& unavailable() const { return why_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

// A fresh folder under `parent` in which no file can be created (chattr +i); the flag is
// taken off again on destruction.
class FrozenFolder {
public:
    explicit FrozenFolder(const std::string& parent);
    ~FrozenFolder();
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;
    const std::string& unavailable() const { return why_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string why_;
    bool frozen_ = false;
};

// While it lives, no fallback folder can be made: XDG_STATE_HOME names a regular file, so a
// save that its own folder refuses fails as when no folder at all can be written.
class NoFallbackFolder {
public:
    explicit NoFallbackFolder(const std::string& parent);
    ~NoFallbackFolder();
    NoFallbackFolder(const NoFallbackFolder&) = delete;
    NoFallbackFolder& operator=(const NoFallbackFolder&) = delete;

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// The names in a folder, sorted, hidden ones included.
std::vector<std::string> folderEntries(const std::string& folder);

} // namespace testsupport
