#pragma once
// Qt's runtime folder for the companion programs (varnholt-run, varnholt-report,
// varnholt-convert). A CI service, cron or sudo starts them without XDG_RUNTIME_DIR, and Qt
// then prints a warning on stderr at every start. Called in main before the Q*Application is
// made, this sets XDG_RUNTIME_DIR to a private folder: /tmp (or $TMPDIR) /varnholt-runtime-<uid>,
// made with mode 0700 and used only when it is the real folder (no symlink), owned by this user,
// mode 0700. The virtual port folder (portFolder.h) is the same with this folder set as without
// it. Main thread, before any other thread starts (it changes the environment).
#include <string>

namespace platform {

// The private folder used when XDG_RUNTIME_DIR is unset or empty.
std::string privateRuntimeFolder();

// Sets XDG_RUNTIME_DIR to privateRuntimeFolder() when it is unset or empty, making the folder
// if needed. Empty when XDG_RUNTIME_DIR is set now (or was already); else why the folder could
// not be used (a planted folder, a full /tmp), for one line on stderr: the variable is then
// left unset.
std::string ensureRuntimeFolder();

} // namespace platform
