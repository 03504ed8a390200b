#include "journalSyncer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace journal {

JournalFile::JournalFile(int fd, std::string path) : path_(std::move(path)), fd_(fd) {}

JournalFile::~JournalFile() {
    flush();
    ::close(fd_);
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
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ++stats_.writes;
        if (n <= 0) {
            error_ = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
            // Keep the unwritten lines, in order, ahead of those appended meanwhile.
            std::lock_guard<std::mutex> lock(bufferMutex_);
            buffer_.insert(0, out, done, std::string::npos);
            if (!reported_)
                std::fprintf(stderr, "varnholt: journal %s: %s\n", path_.c_str(), error_.c_str());
            reported_ = true;
            return false;
        }
        done += std::size_t(n);
        stats_.bytes += std::uint64_t(n);
        dirty_ = true;
    }
    if (!dirty_)
        return true;
    ++stats_.syncs;
    if (::fdatasync(fd_) != 0) {
        error_ = std::string("cannot sync: ") + std::strerror(errno);
        if (!reported_)
            std::fprintf(stderr, "varnholt: journal %s: %s\n", path_.c_str(), error_.c_str());
        reported_ = true;
        return false;
    }
    dirty_ = false;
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
