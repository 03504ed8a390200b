#pragma once
// The one thread that takes journals to the disk: every period it writes each open journal's
// buffered lines and fdatasyncs the file, so rows reach the disk within about a period and
// the threads that take rows never wait for the disk. Started with the first journal of the
// process, ended at its exit. Qt-free.
#include "fallbackFolder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace journal {

// One journal's file and its lines not yet written. Appends take only `buffer` under the
// lock; the file's creation, the write and the sync run in flush(), outside it, so the thread
// that appends never waits for the disk.
//
// The file is created by a flush: unnamed and locked, its header written and synced, and only
// then linked under its name (platform::createLockedTemporary, nameOpenFile), so no name ever
// leads to an empty or unlocked journal. A creation that fails is tried again at every flush,
// in the folder asked for then; the lines taken meanwhile wait in memory and go into the file
// once it exists. With a fallback set, an attempt that the folder refuses goes on at once in
// the fallback folder, and the fallback is told.
//
// A write or sync of an existing file that fails (a full or failing disk) moves the journal:
// after a failed fdatasync nothing the file took since its last good sync counts as durable,
// so that file is never written or synced again. A new journal, in the fallback folder or the
// log's own folder (whichever the file is not in), gets the header, the old file's bytes up to
// its last good sync and every line since, from memory; once it is synced and named, the old
// file is removed (which needs no space) and the fallback is told. Until a folder takes it the
// lines wait in memory and the move is tried again at every flush.
class JournalFile {
public:
    // Asked for the folder at every attempt to create the file ("" for the working directory).
    using FolderSource = std::function<std::string()>;
    // The file will be `stem`.journal, or `stem`-2.journal, ... when taken, in the folder
    // `folder` gives, starting with the line `header`; created by the first flush.
    JournalFile(FolderSource folder, std::string stem, std::string header);
    ~JournalFile(); // writes what is left, syncs and closes (the file stays)
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // Before the first flush.
    void setFallback(platform::Fallback fallback) { fallback_ = std::move(fallback); }

    // Tests: a disk that fails. Asked before every write and sync with the folder of the file
    // written; a non-zero errno fails that call as the kernel would. Before the first flush.
    struct Faults {
        std::function<int(const std::string& folder)> write;
        std::function<int(const std::string& folder)> sync;
    };
    void setFaults(Faults faults) { faults_ = std::move(faults); }

    void append(const std::string& text);
    // Creates the file if need be, writes the buffered lines and syncs; false (cause in
    // lastError) when the folder or the disk refused, the lines are then kept for the next try.
    bool flush();
    // Empty until the file exists.
    std::string path() const;
    // Closes and removes the file (if created); later lines are dropped.
    void remove();
    std::string lastError() const;

    struct Stats {
        std::uint64_t writes = 0; // write() calls
        std::uint64_t syncs = 0;  // fdatasync() calls
        std::uint64_t bytes = 0;
    };
    Stats stats() const;

private:
    bool createLocked(); // ioMutex_ held
    struct Refusal {
        std::string error; // empty when created
        std::string path;  // the name it was to have
    };
    // Creates the file in `folder` holding the header, the bytes [header, carryEnd) of the
    // file open as carryFd (-1: none) and `tail`; synced before it is named.
    Refusal createIn(const std::string& folder, int carryFd = -1, off_t carryEnd = 0,
                     const std::string& tail = {}); // ioMutex_ held
    // After a failed write or sync (`cause`): the journal goes on in another folder.
    bool moveLocked(const std::string& cause); // ioMutex_ held
    ssize_t writeSome(const std::string& folder, int fd, const char* data, std::size_t size);
    bool writeAll(const std::string& folder, int fd, const std::string& bytes);
    int syncFile(const std::string& folder, int fd);
    // Reported once until a flush succeeds; `path` names the file when it has no name yet.
    void reportLocked(const std::string& error, const std::string& path = {});

    const FolderSource folder_;
    platform::Fallback fallback_;
    const std::string stem_;
    const std::string header_;
    std::string path_;
    int fd_ = -1;
    bool removed_ = false;           // lines are dropped
    mutable std::mutex bufferMutex_; // buffer_
    std::string buffer_;
    mutable std::mutex ioMutex_; // fd_, the counters and the error: one flush at a time
    bool dirty_ = false;         // written since the last sync
    off_t synced_ = 0;           // the file's bytes known durable (its last good sync)
    std::string unsynced_;       // every byte handed to the file since then
    bool failed_ = false;        // a write or sync failed: the file is not used again
    std::string failedCause_;
    Faults faults_;
    bool reported_ = false;
    std::string error_;
    Stats stats_;
};

class JournalSyncer {
public:
    // The process's syncer (period 500 ms: kill -9 loses at most the last second).
    static std::shared_ptr<JournalSyncer> instance();

    explicit JournalSyncer(std::chrono::milliseconds period);
    ~JournalSyncer();
    JournalSyncer(const JournalSyncer&) = delete;
    JournalSyncer& operator=(const JournalSyncer&) = delete;

    void add(const std::shared_ptr<JournalFile>& file);
    void remove(const JournalFile* file);
    // Flushes every journal now, in the caller's thread (tests, benchmarks).
    void flushAll();

private:
    void run();
    std::vector<std::shared_ptr<JournalFile>> snapshot();

    const std::chrono::milliseconds period_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::vector<std::weak_ptr<JournalFile>> files_;
    std::thread thread_;
};

} // namespace journal
