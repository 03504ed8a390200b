#pragma once
// Virtual serial ports: pseudo-terminals published in a folder as symbolic links
// <folder>/<name> -> /dev/pts/N. The publisher (a simulator) holds a lock on the file
// <folder>/.<name>.lock for as long as it lives, so a link left behind by a publisher that
// was killed is told from a live one even after its terminal number has gone to another
// program. A link made by hand (socat, ln -s) has no lock file; it is live while it is not
// older than its terminal's device node, which is created when the terminal pair opens.
#include <string>
#include <sys/types.h>
#include <vector>

struct stat;

namespace platform {

// A device node of a pseudo-terminal's far end (/dev/pts/N): a character device of the
// Unix98 pty slave majors. /dev/null, /dev/ptmx and serial adapters are not.
bool isPseudoTerminal(const struct stat& st);

struct PublishedLink {
    std::string name;     // the link's name: the port's description in the lists
    std::string terminal; // the terminal it leads to, e.g. /dev/pts/4
    bool locked = false;  // its publisher holds the lock (false: made by hand)
};

// The live links of `folder`, sorted by name: each leads to a pseudo-terminal and is not
// stale (see above). Names beginning with a dot are not links of ports. A folder that
// platform::portFolderRefusal refuses lists nothing, and its cause goes to `refusal` (if
// given; empty otherwise).
std::vector<PublishedLink> livePublishedLinks(const std::string& folder, std::string* refusal = nullptr);

// The lock file beside the link `name`.
std::string lockFileOf(const std::string& folder, const std::string& name);

// A raw pseudo-terminal pair whose far end is published as <folder>/<name>.
class PublishedTerminal {
public:
    // Prepares the folder (platform::preparePortFolder: made when missing, refused unless
    // private), opens the pair, takes the lock and makes the link. Throws std::runtime_error
    // with the cause when the folder is refused, a live publisher holds the name or the link
    // cannot be made; nothing is published then. With keepFarEndOpen the far end stays open here too, so the master never
    // reads as hung up when a peer closes.
    PublishedTerminal(const std::string& folder, const std::string& name, bool keepFarEndOpen);
    ~PublishedTerminal();
    PublishedTerminal(const PublishedTerminal&) = delete;
    PublishedTerminal& operator=(const PublishedTerminal&) = delete;

    int master() const { return master_; }
    const std::string& terminal() const { return terminal_; }
    const std::string& link() const { return link_; }

    // Removes the link and its lock file: the port leaves the lists.
    void unpublish();
    // Closes our end: a peer on the far end sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int farEnd_ = -1;
    int lock_ = -1;
    std::string terminal_;
    std::string link_;
    std::string lockPath_;
};

// Asks for SIGTERM when the parent process ends; false when the parent has already ended.
bool endWithParent();

} // namespace platform
