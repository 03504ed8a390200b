#include "deviceWatch.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

std::uint32_t maskOf(DeviceWatch::Kind kind) {
    constexpr std::uint32_t self = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    switch (kind) {
    case DeviceWatch::Kind::Devices:
        return self | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    case DeviceWatch::Kind::Terminals:
        // Not IN_CREATE: every terminal any program opens would wake us, and a new terminal
        // changes no published port (a link older than it is stale).
        return self | IN_DELETE;
    case DeviceWatch::Kind::Links:
        return self | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    }
    return self;
}

} // namespace

DeviceWatch::DeviceWatch(std::vector<Folder> folders)
    : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), folders_(std::move(folders)),
      watches_(folders_.size(), -1), wanted_(folders_.size(), true) {
    if (fd_ >= 0)
        addMissingWatches();
}

DeviceWatch::~DeviceWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool DeviceWatch::addMissingWatches() {
    bool added = false;
    for (std::size_t k = 0; k < folders_.size(); ++k) {
        if (watches_[k] >= 0 || !wanted_[k])
            continue;
        // The virtual port folder is ours to make: a publisher that comes later finds it, and
        // its first link is an event here.
        if (folders_[k].kind == Kind::Links)
            ::mkdir(folders_[k].path.c_str(), 0700);
        watches_[k] = ::inotify_add_watch(fd_, folders_[k].path.c_str(), maskOf(folders_[k].kind));
        added = added || watches_[k] >= 0;
    }
    return added;
}

void DeviceWatch::setWatching(std::size_t index, bool watching) {
    if (fd_ < 0 || index >= folders_.size() || wanted_[index] == watching)
        return;
    wanted_[index] = watching;
    if (watching) {
        addMissingWatches();
    } else if (watches_[index] >= 0) {
        // Its IN_IGNORED event that follows finds no folder of that watch any more.
        ::inotify_rm_watch(fd_, watches_[index]);
        watches_[index] = -1;
    }
}

bool DeviceWatch::takeEvents(std::vector<std::string>* terminalsGone) {
    if (fd_ < 0)
        return false;
    bool any = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            std::size_t folder = watches_.size();
            for (std::size_t k = 0; k < watches_.size(); ++k)
                if (watches_[k] == event->wd)
                    folder = k;
            // The end of a watch that setWatching removed: nothing changed in a folder.
            if (folder == folders_.size() && (event->mask & IN_IGNORED))
                continue;
            const bool entryGone = event->len > 0 && (event->mask & IN_DELETE);
            if (folder < folders_.size() && folders_[folder].kind == Kind::Terminals && entryGone &&
                terminalsGone) {
                terminalsGone->emplace_back(event->name);
                continue;
            }
            any = true;
            // IN_IGNORED: the folder went (removed, renamed away, unmounted); watch it anew.
            if (event->mask & IN_IGNORED) {
                for (int& w : watches_)
                    if (w == event->wd)
                        w = -1;
            } else if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                for (std::size_t k = 0; k < watches_.size(); ++k)
                    if (watches_[k] == event->wd) {
                        ::inotify_rm_watch(fd_, event->wd);
                        watches_[k] = -1;
                    }
            }
        }
    }
    return addMissingWatches() || any;
}

std::vector<std::string> serialDeviceNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.rfind("tty", 0) == 0 || name.rfind("rfcomm", 0) == 0)
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
