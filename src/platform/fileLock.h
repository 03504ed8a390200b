#pragma once
// Files held under an exclusive advisory lock (flock) for as long as their descriptor is
// open. A journal is locked by the program that writes it, so a second look (the start-up
// recovery of this or another running instance, the viewer) can tell a live journal from a
// leftover. Any thread; no call waits.
#include <string>

namespace platform {

// Creates `path` for appending only if no file of that name exists (errno EEXIST when it
// does; a symlink counts as taken) and locks it. The descriptor, or -1 with errno.
int createLockedFile(const std::string& path);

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
