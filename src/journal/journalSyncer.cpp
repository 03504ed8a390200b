#include "journalSyncer.h"

#include "fileLock.h"
#include "fileNaming.h"
#include "journalWriter.h"
#include "pathName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace journal {

namespace {

// The folder part of a journal's path as the folder source gives it: "" for a bare name.
std::string folderPart(const std::string& path) {
    return path.find('/') == std::string::npos ? std::string() : common::folderOf(path);
}

} // namespace

JournalFile::JournalFile(FolderSource folder, std::string stem, std::string header)
    : folder_(std::move(folder)), stem_(std::move(stem)), header_(std::move(header)) {}

JournalFile::~JournalFile() {
    flush();
    if (fd_ >= 0)
        ::close(fd_);
    unmarkLive(path_);
}

void JournalFile::reportLocked(const std::string& error, const std::string& path) {
    error_ = error;
    const std::string& name = !path.empty() ? path : !path_.empty() ? path_ : stem_;
    if (!reported_)
        reportFailure("journal " + name + ": " + error);
    reported_ = true;
}

ssize_t JournalFile::writeSome(const std::string& folder, int fd, const char* data,
                               std::size_t size) {
    if (faults_.write)
        if (const int error = faults_.write(folder)) {
            errno = error;
            return -1;
        }
    return ::write(fd, data, size);
}

bool JournalFile::writeAll(const std::string& folder, int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = writeSome(folder, fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

int JournalFile::syncFile(const std::string& folder, int fd) {
    if (faults_.sync)
        if (const int error = faults_.sync(folder)) {
            errno = error;
            return -1;
        }
    return ::fdatasync(fd);
}

bool JournalFile::createLocked() {
    const std::string folder = folder_();
    const Refusal refused = createIn(folder);
    if (refused.error.empty())
        return true;
    if (!fallback_) {
        reportLocked(refused.error, refused.path);
        return false;
    }
    std::string why;
    const std::string other = fallback_.folder(&why);
    if (other.empty() || other == folder) {
        reportLocked(refused.error + (other.empty() ? "; no fallback folder: " + why : ""),
                     refused.path);
        return false;
    }
    const Refusal again = createIn(other);
    if (!again.error.empty()) {
        reportLocked(refused.error + "; " + again.path + " " + again.error, refused.path);
        return false;
    }
    reportFailure("journal " + refused.path + " " + refused.error + "; kept as " + path_);
    if (fallback_.told)
        fallback_.told(platform::shortCause(refused.error), other);
    return true;
}

bool JournalFile::moveLocked(const std::string& cause) {
    failed_ = true;
    failedCause_ = cause;
    const std::string oldPath = path_;
    const std::string oldFolder = folderPart(oldPath);
    // The log's own folder when the journal had gone to the fallback, else the fallback.
    std::vector<std::string> folders;
    const auto consider = [&](const std::string& f) {
        if (f != oldFolder && std::find(folders.begin(), folders.end(), f) == folders.end())
            folders.push_back(f);
    };
    consider(folder_());
    std::string why;
    if (fallback_) {
        const std::string f = fallback_.folder(&why);
        if (!f.empty())
            consider(f);
    }
    std::string refusals;
    for (const std::string& to : folders) {
        const int oldFd = fd_;
        fd_ = -1;
        path_.clear();
        const Refusal r = createIn(to, oldFd, synced_, unsynced_);
        if (!r.error.empty()) {
            fd_ = oldFd;
            path_ = oldPath;
            refusals += "; " + r.path + " " + r.error;
            continue;
        }
        // The rows are durable in the new file: the old one goes, so that no later start
        // recovers them twice. Removing a name needs no space, even on a full disk.
        if (::unlink(oldPath.c_str()) != 0)
            reportFailure("journal " + oldPath + ": cannot be removed: " + std::strerror(errno));
        ::close(oldFd);
        unmarkLive(oldPath);
        platform::syncFolder(oldFolder);
        synced_ = ::lseek(fd_, 0, SEEK_END);
        unsynced_.clear();
        failed_ = false;
        failedCause_.clear();
        dirty_ = false;
        reportFailure("journal " + oldPath + " " + cause + "; moved to " + path_);
        reported_ = false;
        error_.clear();
        if (fallback_.told)
            fallback_.told(platform::shortCause(cause), to.empty() ? std::string(".") : to);
        return true;
    }
    reportLocked(cause + (folders.empty() ? "; no other folder" + (why.empty() ? "" : ": " + why)
                                          : refusals),
                 oldPath);
    return false;
}

JournalFile::Refusal JournalFile::createIn(const std::string& folder, int carryFd, off_t carryEnd,
                                           const std::string& tail) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    const std::string where = prefix + stem_ + ".journal";
    // Unnamed where the file system allows; elsewhere a hidden locked temporary, named the
    // same way and left, if at all, as a dead temporary that a later start removes. Either
    // way the name comes last.
    platform::NewFile file = platform::createLockedTemporary(
        folder, stem_ + ".journal", platform::Naming::UnnamedWherePossible, 0644);
    if (file.fd < 0)
        return {std::string("cannot be created: ") + std::strerror(file.error), where};

    const auto drop = [&file](int error) {
        ::close(file.fd);
        if (!file.hiddenPath.empty())
            ::unlink(file.hiddenPath.c_str());
        return error;
    };
    ++stats_.writes;
    if (!writeAll(folder, file.fd, header_))
        return {std::string("cannot be written: ") + std::strerror(drop(errno)), where};
    // A moved journal's durable lines, copied in pieces so that a long log needs no copy in
    // memory; its first bytes are the same header.
    char chunk[1 << 16];
    for (off_t at = off_t(header_.size()); at < carryEnd;) {
        const ssize_t n = ::pread(carryFd, chunk, std::size_t(std::min<off_t>(sizeof chunk, carryEnd - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {std::string("cannot be copied: ") + std::strerror(drop(n < 0 ? errno : EIO)), where};
        ++stats_.writes;
        if (!writeAll(folder, file.fd, std::string(chunk, std::size_t(n))))
            return {std::string("cannot be written: ") + std::strerror(drop(errno)), where};
        at += n;
    }
    ++stats_.writes;
    ++stats_.syncs;
    if (!writeAll(folder, file.fd, tail) || syncFile(folder, file.fd) != 0)
        return {std::string("cannot be written: ") + std::strerror(drop(errno)), where};

    stats_.bytes += header_.size() + tail.size();
    for (int n = 1; n <= 1000; ++n) {
        const std::string path =
            prefix + stem_ + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".journal";
        // Marked live before it exists, so this process's recovery never takes it.
        if (!markLive(path))
            continue;
        if (platform::nameOpenFile(file.fd, file.hiddenPath, path)) {
            fd_ = file.fd;
            path_ = path;
            synced_ = off_t(header_.size());
            // The new name itself must survive a power cut, not only the lines.
            platform::syncFolder(folder);
            return {};
        }
        const int error = errno;
        unmarkLive(path);
        if (error != EEXIST)
            return {std::string("cannot be created: ") + std::strerror(drop(error)), path};
    }
    drop(0);
    return {"cannot be created: every name is taken", where};
}

std::string JournalFile::path() const {
    std::lock_guard<std::mutex> io(ioMutex_);
    return path_;
}

void JournalFile::remove() {
    std::lock_guard<std::mutex> io(ioMutex_);
    {
        std::lock_guard<std::mutex> lock(bufferMutex_);
        buffer_.clear();
    }
    removed_ = true;
    unsynced_.clear();
    if (fd_ < 0)
        return;
    if (::unlink(path_.c_str()) != 0)
        reportLocked(std::string("cannot be removed: ") + std::strerror(errno));
    ::close(fd_);
    fd_ = -1;
    unmarkLive(path_);
}

void JournalFile::append(const std::string& text) {
    std::lock_guard<std::mutex> lock(bufferMutex_);
    buffer_ += text;
}

bool JournalFile::flush() {
    std::lock_guard<std::mutex> io(ioMutex_);
    std::string out;
    {
        std::lock_guard<std::mutex> lock(bufferMutex_);
        out.swap(buffer_);
    }
    if (removed_)
        return false; // the log dropped its rows: so does its journal
    if (fd_ < 0) {
        if (out.empty())
            return true; // nothing to keep yet: the file comes with the first line
        if (!createLocked()) {
            std::lock_guard<std::mutex> lock(bufferMutex_);
            buffer_.insert(0, out); // kept, in order, ahead of those appended meanwhile
            return false;
        }
    }
    // Kept until a sync takes them: a move writes them again.
    unsynced_ += out;
    if (failed_)
        return moveLocked(failedCause_);
    const std::string folder = folderPart(path_);
    for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = writeSome(folder, fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ++stats_.writes;
        if (n <= 0)
            return moveLocked(std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
        done += std::size_t(n);
        stats_.bytes += std::uint64_t(n);
        dirty_ = true;
    }
    if (!dirty_)
        return true;
    ++stats_.syncs;
    if (syncFile(folder, fd_) != 0)
        return moveLocked(std::string("cannot sync: ") + std::strerror(errno));
    dirty_ = false;
    synced_ += off_t(unsynced_.size());
    unsynced_.clear();
    error_.clear();
    reported_ = false;
    return true;
}

std::string JournalFile::lastError() const {
    std::lock_guard<std::mutex> io(ioMutex_);
    return error_;
}

JournalFile::Stats JournalFile::stats() const {
    std::lock_guard<std::mutex> io(ioMutex_);
    return stats_;
}

std::shared_ptr<JournalSyncer> JournalSyncer::instance() {
    static const std::shared_ptr<JournalSyncer> syncer =
        std::make_shared<JournalSyncer>(std::chrono::milliseconds(500));
    return syncer;
}

JournalSyncer::JournalSyncer(std::chrono::milliseconds period)
    : period_(period), thread_([this] { run(); }) {}

JournalSyncer::~JournalSyncer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void JournalSyncer::add(const std::shared_ptr<JournalFile>& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(file);
}

void JournalSyncer::remove(const JournalFile* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(std::remove_if(files_.begin(), files_.end(),
                                [file](const std::weak_ptr<JournalFile>& w) {
                                    const auto f = w.lock();
                                    return !f || f.get() == file;
                                }),
                 files_.end());
}

std::vector<std::shared_ptr<JournalFile>> JournalSyncer::snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<JournalFile>> files;
    for (const auto& w : files_)
        if (auto f = w.lock())
            files.push_back(std::move(f));
    return files;
}

void JournalSyncer::flushAll() {
    for (const auto& f : snapshot())
        f->flush();
}

void JournalSyncer::run() {
    auto next = std::chrono::steady_clock::now() + period_;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_until(lock, next, [this] { return stopping_; }))
                return;
        }
        flushAll();
        // Ticks on a fixed grid; a flush that overran skips the ticks it missed.
        const auto now = std::chrono::steady_clock::now();
        next += period_;
        if (next <= now)
            next = now + period_;
    }
}

} // namespace journal
