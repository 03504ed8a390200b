#pragma once
// The fallback folder: where a log's journal and workbooks go when the working folder refuses
// them (a launcher started the program in "/", a read-only share), so that rows are lost only
// when no folder at all can be written. The start-up recovery scans it too. It is used only
// when it is private to this user (the same check as the port folder's, notPrivateCause), so
// no other user can read the rows or plant names in it. Plain functions, any thread.
#include <functional>
#include <string>

namespace platform {

// $XDG_STATE_HOME/varnholt when XDG_STATE_HOME names an absolute folder, else
// $HOME/.local/state/varnholt; empty when neither HOME nor XDG_STATE_HOME is absolute.
std::string fallbackFolderPath();

// Makes the fallback folder when missing (mode 0700, its parents as needed) and checks it:
// returns its path when it is a real folder (never a symbolic link) owned by this user and
// not writable by group or others; else empty, with the cause in `cause` when given.
std::string fallbackFolder(std::string* cause = nullptr);

// The fallback folder when it exists and is private, without making it (the recovery: a
// folder that was never made holds no journal); empty otherwise.
std::string existingFallbackFolder();

// How a log turns to the fallback folder: set by the program's workers; a log or journal given
// none writes only where it was told (the libraries' own tests rely on that).
struct Fallback {
    // The folder, or empty with the cause (platform::fallbackFolder in the program).
    std::function<std::string(std::string* cause)> folder;
    // A file went to `folder` because the log's own folder refused it for `cause` (a short
    // reason such as "Permission denied"). Called in the thread that wrote the file.
    std::function<void(const std::string& cause, const std::string& folder)> told;
    explicit operator bool() const { return bool(folder); }
};

// Runs `write(folder)`; when it throws, runs it again in the fallback folder (when one is
// given, usable, and not `folder` itself) and tells the fallback's `told`. When both refuse,
// throws std::runtime_error with the first failure and the fallback's cause.
void writeWithFallback(const std::string& folder, const Fallback& fallback,
                       const std::function<void(const std::string& folder)>& write);

// The short reason in a failure's text: what follows its last ": " ("cannot create a file in
// /x: Permission denied" gives "Permission denied"), the whole text when there is none.
std::string shortCause(const std::string& failure);

// What the tab's status display says the first time a log goes to the fallback folder.
std::string fallbackText(const std::string& cause, const std::string& folder);

} // namespace platform
