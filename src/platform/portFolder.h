#pragma once
// The virtual port folder, where the simulators publish their pseudo-terminals and the program
// lists them, and the one check that both apply to it (and the simulated bench to its cell
// file). On a shared machine anyone may make a folder in /tmp first, so a folder or file is used
// only when it is private: the real thing (never a symbolic link), owned by this user, not
// writable by group or others; otherwise the cause is told. Plain functions, any thread.
#include <string>

struct stat;

namespace platform {

// $XDG_RUNTIME_DIR/varnholt-ports when XDG_RUNTIME_DIR names an absolute folder (per user,
// mode 0700 by design) and is not the companions' stand-in for a missing one
// (runtimeFolder.h), else /tmp/varnholt-ports-<uid>. Not a setting: every program of the
// package takes it from here.
std::string virtualPortFolder();

// Why an entry with these attributes (lstat or fstat) is not private to this user; empty when
// it is owned by the effective user and neither group nor others may write to it.
std::string notPrivateCause(const struct stat& st);

// Why `folder` may not serve as a port folder; empty when it may. A folder that does not exist
// is no refusal (a publisher makes it, a lister has nothing to list): `missing` is set then.
std::string portFolderRefusal(const std::string& folder, bool* missing = nullptr);

// A publisher's side: makes `folder` (mode 0700) when missing, then checks it. Throws
// std::runtime_error naming the folder and the cause when it cannot be made or is refused.
void preparePortFolder(const std::string& folder);

} // namespace platform
