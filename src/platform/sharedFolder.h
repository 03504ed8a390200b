#pragma once
// Files in a folder that other users can write to: a sticky, world-writable folder such as
// /tmp, or a lab's shared folder of that kind. There every file the program creates is private
// to its user (0600), whatever the umask, because anyone else on the machine could otherwise
// read the rows; in the user's own folders the umask holds. The first file made private in a
// folder is told once per process (on stderr unless a notice is set). Any thread.
#include <functional>
#include <string>

namespace platform {

// Whether `folder` ("" for the working directory) is sticky and writable by every user.
bool isSharedFolder(const std::string& folder);

// The creation mode for a new file in `folder`: `mode` itself, or only its owner's bits in a
// shared folder (telling the notice the first time for that folder).
unsigned creationMode(const std::string& folder, unsigned mode);

// What is said the first time a file is made private in `folder`.
std::string sharedFolderText(const std::string& folder);

// Replaces where the text goes (stderr, after the program's name, by default); an empty
// function restores the default.
void setSharedFolderNotice(std::function<void(const std::string& text)> notice);

} // namespace platform
