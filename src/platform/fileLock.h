#pragma once
// Files held under an exclusive advisory lock (flock) from their creation for as long as their
// descriptor is open: a journal, and the temporary of a file being placed. A later look (the
// start-up recovery of this or another running instance, the viewer) tells a live program's file
// (locked) from a dead program's leftover (lock free). Any thread; only the lock of a new
// temporary is taken waiting (a cleanup's look holds it for a moment at most).
#include <string>
#include <vector>

namespace platform {

// A new read-write file in `folder`, locked before anything can see it, that gets its name
// later (fileNaming.h: nameOpenFile). Unnamed (O_TMPFILE) where the file system allows, so a
// crash leaves nothing behind; where it refuses (some network and FUSE file systems), under a
// hidden name `.varnholt-<base>.<n>.tmp` that removeDeadTemporaries knows.
struct NewFile {
    int fd = -1;            // -1 on failure, errno then in `error`
    std::string hiddenPath; // empty when unnamed
    int error = 0;
};
// `mode` as for open(), the umask applied; in a folder every user can write to, only the
// owner's bits (sharedFolder.h).
enum class Naming { UnnamedWherePossible, Hidden };
NewFile createLockedTemporary(const std::string& folder, const std::string& base,
                              Naming naming = Naming::UnnamedWherePossible, unsigned mode = 0666);

// Whether `name` (a bare file name) has the form of a hidden temporary:
// `.varnholt-<base>.<digits>.tmp`.
bool isTemporaryName(const std::string& name);

// Removes from `folder` ("" for the working directory) every hidden temporary of this user whose
// lock no open descriptor holds: its program is gone and the file was never named. A live
// program's temporary, another user's file, a symlink, a folder or anything not a plain file of
// that form is left alone.
// Returns the names removed.
std::vector<std::string> removeDeadTemporaries(const std::string& folder);

// Opens an existing file for reading and writing and locks it without waiting: -1 with
// errno EWOULDBLOCK when another open descriptor holds the lock (a live file).
int openLockedFile(const std::string& path);

enum class LockMode { Shared, Exclusive };

// The one test of a live file: takes the lock on `fd` without waiting. False with errno
// EWOULDBLOCK when another open descriptor holds a lock that excludes it (a running program's
// journal); false with another errno when the file system cannot tell. The lock, once taken,
// lasts until unlockFile() or the last close of the descriptor.
bool tryLockFile(int fd, LockMode mode);
void unlockFile(int fd);

enum class Holder { Nobody, Another, Unknown };

// Whether another descriptor holds `fd`'s file locked, asked without keeping a lock: a shared
// try, released at once, so that a look never stands in a writer's way and two lookers never
// stand in each other's. Unknown (errno set) when the file system cannot tell.
Holder lockHolder(int fd);

} // namespace platform
