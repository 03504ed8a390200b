#pragma once
// Naming a finished file without ever replacing what is already there. Any thread.
#include <string>

namespace platform {

// Gives the open file `fd` (from createLockedTemporary: unnamed, or under `hiddenPath`) the
// name `target`, never replacing anything there, and by its descriptor, never by a name that
// others could have swapped: linkat of /proc/self/fd/<fd> (AT_EMPTY_PATH where /proc is
// missing and the process may), then the hidden name goes. Only a hidden file on a file
// system without hard links is renamed by its name (renameat2 RENAME_NOREPLACE). False with
// errno EEXIST when the name is taken (by a file, a symlink or a directory); false with errno
// on other errors.
bool nameOpenFile(int fd, const std::string& hiddenPath, const std::string& target);

// Flushes the folder's entries to disk, so that a name just given survives a power cut.
// False with errno when the folder cannot be opened or synced.
bool syncFolder(const std::string& folder);

} // namespace platform
