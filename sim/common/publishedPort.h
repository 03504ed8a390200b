#pragma once
// What both simulators share with the program's port lists: a raw pseudo-terminal whose far end
// is published as the symbolic link <dir>/<name> -> /dev/pts/N in the virtual port folder.
#include <stdexcept>
#include <string>

class PublishedPort {
public:
    // Opens the terminal pair and publishes the far end; throws std::runtime_error when the name
    // is taken by a live simulator or the link cannot be made. With keepFarEndOpen the far end
    // stays open here too, so the master never reads as hung up when a peer closes.
    PublishedPort(const std::string& dir, const std::string& name, bool keepFarEndOpen);
    ~PublishedPort();
    PublishedPort(const PublishedPort&) = delete;
    PublishedPort& operator=(const PublishedPort&) = delete;

    int master() const { return master_; }
    const std::string& terminal() const { return terminal_; }
    const std::string& link() const { return link_; }

    // Removes the link: the port leaves the program's lists.
    void unpublish();
    // Closes our end: a peer on the far end sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int farEnd_ = -1;
    std::string terminal_;
    std::string link_;
};

// Asks for SIGTERM when the parent process ends; false when the parent has already ended.
bool endWithParent();
