#pragma once
// Naming a finished file without ever replacing what is already there. Any thread.
#include <string>

namespace platform {

// Names the finished file `temp` as `target` without ever replacing anything there
// (renameat2 RENAME_NOREPLACE; where refused, link() then unlink()). False with errno EEXIST
// when the name is taken (by a file, a symlink or a directory); false with errno on other errors.
bool nameWithoutReplacing(const std::string& temp, const std::string& target);

// Flushes the folder's entries to disk, so that a name just given survives a power cut.
// False with errno when the folder cannot be opened or synced.
bool syncFolder(const std::string& folder);

} // namespace platform
