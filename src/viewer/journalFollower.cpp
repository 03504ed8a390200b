#include "journalFollower.h"

#include "fileLock.h"
#include "journalParser.h"
#include "logging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace viewer {

struct JournalFollower::Followed {
    Source source;
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    std::timespec modified{}; // the latest modification seen
    std::unique_ptr<journal::JournalParser> parser;
    std::string problem;
    bool failed = false;  // the journal at `path` does not parse; not read again
    bool removed = false; // gone from the folder; read to its end, then closed
    bool placed = false;
    std::vector<char> buffer; // kept between polls: a poll should cost few read()s

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

namespace {

const char* kindName(Source s) {
    return s == Source::Sm ? "SmData" : "McuData";
}

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// The newest journal of a kind in the folder: latest modification, then the greater name.
bool later(const std::timespec& a, const std::timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

std::string newestJournal(const std::string& folder, Source source, std::timespec* time,
                          std::string* problem) {
    static const std::regex sm(R"(.*-SmData(-\d+)?\.journal)");
    static const std::regex mcu(R"(.*-McuData(-\d+)?\.journal)");
    const std::regex& pattern = source == Source::Sm ? sm : mcu;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        *problem = "cannot list the folder " + folder + ": " + ec.message();
        return {};
    }
    problem->clear();
    std::string best;
    std::timespec bestTime{};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (!std::regex_match(name, pattern))
            continue;
        struct stat st;
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::timespec t = st.st_mtim;
        const bool newer = best.empty() || later(t, bestTime) ||
                           (!later(bestTime, t) && it->path().string() > best);
        if (newer) {
            best = it->path().string();
            bestTime = t;
        }
    }
    *time = bestTime;
    return best;
}

JournalHolder holderOf(int fd) {
    if (fd < 0)
        return JournalHolder::Nobody;
    switch (platform::lockHolder(fd)) {
    case platform::Holder::Another:
        return JournalHolder::Program;
    case platform::Holder::Nobody:
        return JournalHolder::Nobody;
    case platform::Holder::Unknown:
        break;
    }
    return JournalHolder::Unknown;
}

// Every SmData journal in the folder, by name.
std::vector<std::string> smJournals(const std::string& folder, std::string* problem) {
    static const std::regex sm(R"(.*-SmData(-\d+)?\.journal)");
    std::vector<std::string> paths;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        *problem = "cannot list the folder " + folder + ": " + ec.message();
        return paths;
    }
    problem->clear();
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        struct stat st;
        if (std::regex_match(it->path().filename().string(), sm) && ::stat(it->path().c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

JournalFollower::JournalFollower(std::string folder, std::size_t maxBytesPerPoll)
    : folder_(std::move(folder)), maxBytesPerPoll_(maxBytesPerPoll),
      sm_(std::make_unique<Followed>()), mcu_(std::make_unique<Followed>()) {
    sm_->source = Source::Sm;
    mcu_->source = Source::Mcu;
}

JournalFollower::~JournalFollower() {
    sm_->close();
    mcu_->close();
    for (int fd : earlierFd_)
        if (fd >= 0)
            ::close(fd);
}

JournalFollower::Followed& JournalFollower::of(Source source) const {
    return source == Source::Sm ? *sm_ : *mcu_;
}

std::string JournalFollower::path(Source source) const {
    return of(source).path;
}

std::string JournalFollower::problem(Source source) const {
    return folderProblem_.empty() ? of(source).problem : folderProblem_;
}

const journal::JournalParser::Contents* JournalFollower::contents(Source source) const {
    const Followed& f = of(source);
    return f.parser ? &f.parser->contents() : nullptr;
}

bool JournalFollower::placed(Source source) const {
    return of(source).placed;
}

bool JournalFollower::removed(Source source) const {
    return of(source).removed;
}

JournalFollower::Update JournalFollower::poll(Recording& recording, bool rescanFolder) {
    Update update;
    if (rescanFolder)
        rescan(recording, &update);
    for (Followed* f : {sm_.get(), mcu_.get()})
        readNew(*f, recording, &update);
    cutMcuAtStart(recording, &update);
    if (refreshShown()) {
        showTest(shown_, recording);
        update.changed = true;
    }
    return update;
}

double JournalFollower::liveStart_ms() const {
    return sm_->parser ? firstRow_ms(sm_->parser->contents()) : NAN;
}

void JournalFollower::keepAsEarlier() {
    EarlierTest e;
    e.smJournal = sm_->path;
    e.mcuJournal = mcu_->path;
    e.start_ms = liveStart_ms();
    e.sm = std::make_shared<const JournalContents>(sm_->parser->release());
    if (mcu_->parser)
        e.mcu = std::make_shared<const JournalContents>(
            mcuRowsBetween(mcu_->parser->contents(), e.sm.get(), mcuFrom_ms_, INFINITY));
    // The view stays where it was: on the followed test it goes on to the next one.
    int fd = sm_->fd;
    sm_->fd = -1;
    if (holderOf(fd) != JournalHolder::Program && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    insertEarlier(std::move(e), fd);
}

void JournalFollower::insertEarlier(EarlierTest test, int fd) {
    std::size_t at = earlier_.size();
    while (at > 0 && earlier_[at - 1].sm && test.sm && startedAfter(*earlier_[at - 1].sm, *test.sm))
        --at;
    if (shown_ < earlier_.size() && at <= shown_)
        ++shown_;
    struct stat st;
    const off_t size = fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_size : 0;
    earlier_.insert(earlier_.begin() + long(at), std::move(test));
    earlierFd_.insert(earlierFd_.begin() + long(at), fd);
    earlierSize_.insert(earlierSize_.begin() + long(at), size);
}

bool JournalFollower::refreshShown() {
    if (showingLive() || earlierFd_[shown_] < 0)
        return false;
    const int fd = earlierFd_[shown_];
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size == earlierSize_[shown_])
        return false;
    earlierSize_[shown_] = st.st_size;
    EarlierTest& e = earlier_[shown_];
    try {
        e.sm = std::make_shared<const JournalContents>(journal::readJournal(e.smJournal));
    } catch (const std::exception& ex) {
        // What was read stays shown; its program's own view tells what went wrong.
        qCWarning(common::lcViewer, "reading %s again failed: %s", e.smJournal.c_str(), ex.what());
        return false;
    }
    if (mcu_->parser)
        e.mcu = std::make_shared<const JournalContents>(
            mcuRowsBetween(mcu_->parser->contents(), e.sm.get(), e.start_ms, lastRow_ms(*e.sm) + 1));
    if (holderOf(fd) != JournalHolder::Program) {
        ::close(fd);
        earlierFd_[shown_] = -1;
    }
    return true;
}

JournalHolder JournalFollower::holder(std::size_t index) const {
    if (index < earlier_.size())
        return holderOf(earlierFd_[index]);
    if (sm_->fd >= 0)
        return holderOf(sm_->fd);
    // Removed and read to its end: its program placed its rows, or a recovery did.
    return sm_->removed ? JournalHolder::Nobody : JournalHolder::Unknown;
}

void JournalFollower::cutMcuAtStart(Recording& recording, Update* update) {
    double from = liveStart_ms();
    if (std::isnan(from))
        // Before the test's first row: all, unless an earlier test owns the rows so far.
        from = earlier_.empty() || sm_->path.empty() ? -INFINITY : INFINITY;
    if (from == mcuFrom_ms_)
        return;
    mcuFrom_ms_ = from;
    // The frames from the followed test's start on are its own, not an earlier test's.
    if (std::isfinite(from))
        for (EarlierTest& e : earlier_)
            if (e.mcu)
                e.mcu = std::make_shared<const JournalContents>(
                    mcuRowsBetween(*e.mcu, &sm_->parser->contents(), -INFINITY, from));
    if (!showingLive())
        return;
    const std::string origin = recording.origin(Source::Mcu);
    recording.clear(Source::Mcu);
    recording.setOrigin(Source::Mcu, origin);
    if (mcu_->parser)
        fillRecording(recording, nullptr, &mcu_->parser->contents(), mcuFrom_ms_, INFINITY);
    update->changed = true;
}

void JournalFollower::showTest(std::size_t index, Recording& recording) {
    shown_ = index < earlier_.size() ? index : SIZE_MAX;
    recording.clear(Source::Sm);
    recording.clear(Source::Mcu);
    if (!showingLive()) {
        const EarlierTest& e = earlier_[index];
        fillRecording(recording, e.sm.get(), e.mcu.get(), -INFINITY, INFINITY);
        recording.setOrigin(Source::Sm, "journal " + fileName(e.smJournal) + " (an earlier test)");
        if (e.mcu && !e.mcu->mcuRows.empty())
            recording.setOrigin(Source::Mcu, "journal " + fileName(e.mcuJournal));
        return;
    }
    fillRecording(recording, sm_->parser ? &sm_->parser->contents() : nullptr,
                  mcu_->parser ? &mcu_->parser->contents() : nullptr, mcuFrom_ms_, INFINITY);
    for (const Followed* f : {sm_.get(), mcu_.get()})
        if (!f->path.empty())
            recording.setOrigin(f->source, "journal " + fileName(f->path));
}

Liveness JournalFollower::liveness() const {
    Liveness l;
    const JournalContents* sm = nullptr;
    if (!showingLive()) {
        l.holder = holder(shown_);
        sm = earlier_[shown_].sm.get();
    } else if (sm_->parser) {
        sm = &sm_->parser->contents();
        l.holder = holder(earlier_.size());
    }
    if (!sm)
        return l;
    l.bootId = sm->bootId;
    // The newest by the boot clock where both rows have one: a wall clock set back during the
    // test would make a step's start look newer than the rows after it.
    const auto take = [&l](std::int64_t wall, std::int64_t boot) {
        const bool bothBoot = boot >= 0 && l.newestRow.boottime_ms >= 0;
        if (!l.hasRow || (bothBoot ? boot >= l.newestRow.boottime_ms : wall >= l.newestRow.wallClock_ms))
            l.newestRow = {wall, boot};
        l.hasRow = true;
    };
    if (!sm->steps.empty())
        take(sm->steps.back().wallClock_ms, sm->steps.back().boottime_ms);
    if (!sm->smRows.empty())
        take(sm->smRows.back().wallClock_ms, sm->smRows.back().boottime_ms);
    return l;
}

JournalFollower::TestLogs JournalFollower::shownLogs() const {
    TestLogs logs;
    if (!showingLive()) {
        const EarlierTest& e = earlier_[shown_];
        logs.keptSm = e.sm;
        logs.keptMcu = e.mcu;
        logs.sm = e.sm.get();
        logs.mcu = e.mcu.get();
        logs.smJournal = e.smJournal;
        logs.mcuJournal = e.mcuJournal;
        return logs;
    }
    logs.sm = contents(Source::Sm);
    logs.mcu = contents(Source::Mcu);
    logs.smJournal = sm_->path;
    logs.mcuJournal = mcu_->path;
    logs.mcuFrom_ms = mcuFrom_ms_;
    return logs;
}

void JournalFollower::rescanTests(Recording& recording, Update* update) {
    const std::vector<std::string> paths = smJournals(folder_, &folderProblem_);
    if (!folderProblem_.empty())
        return;
    Followed& f = *sm_;
    struct stat st;
    if (!f.path.empty() && !f.removed &&
        !(::stat(f.path.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode))
        f.removed = true;
    // A journal gone from the folder is forgotten: its inode may be the next journal's.
    std::vector<std::pair<dev_t, ino_t>> present;
    for (const std::string& path : paths)
        if (::stat(path.c_str(), &st) == 0)
            present.emplace_back(st.st_dev, st.st_ino);
    seenSm_.erase(std::remove_if(seenSm_.begin(), seenSm_.end(),
                                 [&present](const auto& id) {
                                     return std::find(present.begin(), present.end(), id) == present.end();
                                 }),
                  seenSm_.end());
    for (const std::string& path : paths) {
        if (::stat(path.c_str(), &st) != 0)
            continue;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        if (std::find(seenSm_.begin(), seenSm_.end(), id) != seenSm_.end())
            continue;
        seenSm_.push_back(id);
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = holderOf(fd) == JournalHolder::Program;
        JournalContents c;
        bool readable = true;
        try {
            c = journal::readJournal(path);
        } catch (const std::exception& e) {
            // Followed only when there is nothing else, so that its problem is shown.
            qCWarning(common::lcViewer, "reading %s failed: %s", path.c_str(), e.what());
            readable = false;
        }
        // The followed journal's start is told by its rows, read up to now.
        if (f.parser && f.fd >= 0 && !f.failed)
            readNew(f, recording, update);
        const bool followedHeld = holder(earlier_.size()) == JournalHolder::Program;
        const bool later = !f.parser || (readable && startedAfter(c, f.parser->contents()));
        // A live test that started later takes the view, and any live one from a dead one; a
        // journal nobody holds only from a dead one, and only when it started later.
        const bool take = f.path.empty() ||
                          (readable && (held ? later || !followedHeld : !followedHeld && later));
        if (take || !readable || c.kind != journal::Kind::SmData) {
            if (fd >= 0)
                ::close(fd);
            if (!take)
                continue;
            if (f.parser) {
                // What is left of the followed test is read first, so that its last rows are
                // not lost, and the McuData rows so far belong to it.
                if (f.fd >= 0 && !f.failed)
                    readNew(f, recording, update);
                if (mcu_->fd >= 0 && !mcu_->failed)
                    readNew(*mcu_, recording, update);
                keepAsEarlier();
            }
            open(f, path, recording);
            update->changed = true;
            continue;
        }
        EarlierTest e;
        e.smJournal = path;
        e.mcuJournal = mcu_->path;
        e.start_ms = firstRow_ms(c);
        if (mcu_->parser)
            e.mcu = std::make_shared<const JournalContents>(
                mcuRowsBetween(mcu_->parser->contents(), &c, e.start_ms, lastRow_ms(c) + 1));
        e.sm = std::make_shared<const JournalContents>(std::move(c));
        if (!held && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        insertEarlier(std::move(e), fd);
        update->changed = true;
    }
}

void JournalFollower::rescan(Recording& recording, Update* update) {
    rescanTests(recording, update);
    if (!folderProblem_.empty())
        return;
    for (Followed* f : {mcu_.get()}) {
        std::timespec newestTime{};
        const std::string newest = newestJournal(folder_, f->source, &newestTime, &folderProblem_);
        if (!folderProblem_.empty())
            return;
        struct stat st;
        const bool present = !f->path.empty() && ::stat(f->path.c_str(), &st) == 0 &&
                             st.st_dev == f->device && st.st_ino == f->inode;
        if (present && later(st.st_mtim, f->modified))
            f->modified = st.st_mtim;
        // Only a journal written after the followed one takes its place: once that is removed,
        // an older journal left in the folder (unreadable, or from a crash) is not the test.
        const bool replaced =
            !newest.empty() &&
            (f->path.empty() || later(newestTime, f->modified) || (newest == f->path && !present));
        if (replaced) {
            // A journal newer than the followed one: the next test or link. What is left of
            // the old one is read first, so that its last rows are not lost.
            if (f->fd >= 0 && !f->failed)
                readNew(*f, recording, update);
            open(*f, newest, recording);
            update->changed = true;
        } else if (!present && !f->path.empty()) {
            f->removed = true;
        }
    }
}

void JournalFollower::open(Followed& f, const std::string& path, Recording& recording) {
    f.close();
    if (showingLive())
        recording.clear(f.source);
    f.path = path;
    f.parser = std::make_unique<journal::JournalParser>();
    f.problem.clear();
    f.failed = f.removed = f.placed = false;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
        f.problem = "cannot open the journal " + path + ": " + std::strerror(errno);
        f.failed = true;
        f.close();
        return;
    }
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.modified = st.st_mtim;
    if (showingLive())
        recording.setOrigin(f.source, "journal " + fileName(path));
}

void JournalFollower::readNew(Followed& f, Recording& recording, Update* update) {
    if (f.fd < 0 || f.failed)
        return;
    bool atEnd = false;
    try {
        // Holes are skipped by seeking, never read as zeros; a poll takes a bounded share.
        atEnd = journal::feedFromDescriptor(f.fd, *f.parser, f.buffer, maxBytesPerPoll_);
        const auto& all = f.parser->contents();
        if (all.hasHeader && (all.kind == journal::Kind::SmData) != (f.source == Source::Sm))
            throw std::runtime_error(std::string("its header names another kind than ") +
                                     kindName(f.source));
        journal::JournalParser::Contents fresh = f.parser->takeNew();
        if (!showingLive()) {
            // An earlier test is shown: the followed one's rows wait in the parser.
            update->changed |= !fresh.smRows.empty() || !fresh.steps.empty() || fresh.end;
        } else if (f.source == Source::Sm) {
            addSmRows(recording, fresh, journalClock(all, &all));
            update->changed |= !fresh.smRows.empty() || !fresh.steps.empty() || fresh.end;
        } else {
            // Until the SmData journal has a row, on the McuData journal's own clock; its first
            // row moves the test's start, and cutMcuAtStart draws the frames again on its clock.
            const JournalContents* sm = sm_->parser ? &sm_->parser->contents() : nullptr;
            addMcuRows(recording, fresh, journalClock(all, sm), mcuFrom_ms_, INFINITY);
            update->changed |= !fresh.mcuRows.empty();
        }
        if (fresh.placed)
            f.placed = true;
    } catch (const std::exception& e) {
        // The rows read so far stay shown; the journal is left alone from here on.
        f.problem = "journal " + fileName(f.path) + " is unreadable: " + e.what();
        f.failed = true;
        f.close();
        update->changed = true;
        return;
    }
    if (!atEnd)
        update->more = true;
    else if (f.removed)
        f.close();
}

} // namespace viewer
