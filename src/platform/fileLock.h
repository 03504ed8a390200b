#pragma once
// Files held under an exclusive advisory lock (flock) for as long as their descriptor is
// open. A journal is locked by the program that writes it, so a second look (the start-up
// recovery of this or another running instance) can tell a live journal from a leftover.
#include <string>

namespace platform {

// Creates `path` for appending only if no file of that name exists (errno EEXIST when it
// does; a symlink counts as taken) and locks it. The descriptor, or -1 with errno.
int createLockedFile(const std::string& path);

// Opens an existing file for reading and writing and locks it without waiting: -1 with
// errno EWOULDBLOCK when another open descriptor holds the lock (a live file).
int openLockedFile(const std::string& path);

} // namespace platform
