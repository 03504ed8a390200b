#include "journalFollower.h"

#include "fileLock.h"
#include "journalParser.h"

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
            mcuRowsBetween(mcu_->parser->contents(), mcuFrom_ms_, INFINITY));
    // The view stays where it was: on the followed test it goes on to the next one.
    earlier_.push_back(std::move(e));
}

void JournalFollower::cutMcuAtStart(Recording& recording, Update* update) {
    double from = liveStart_ms();
    if (std::isnan(from))
        // Before the test's first row: all, unless an earlier test owns the rows so far.
        from = earlier_.empty() || sm_->path.empty() ? -INFINITY : INFINITY;
    if (from == mcuFrom_ms_)
        return;
    mcuFrom_ms_ = from;
    if (!earlier_.empty() && std::isfinite(from) && earlier_.back().mcu) {
        EarlierTest& last = earlier_.back();
        last.mcu =
            std::make_shared<const JournalContents>(mcuRowsBetween(*last.mcu, -INFINITY, from));
    }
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
        l.holder = JournalHolder::Nobody;
        sm = earlier_[shown_].sm.get();
    } else if (sm_->parser) {
        sm = &sm_->parser->contents();
        if (sm_->fd >= 0) {
            switch (platform::lockHolder(sm_->fd)) {
            case platform::Holder::Another:
                l.holder = JournalHolder::Program;
                break;
            case platform::Holder::Nobody:
                l.holder = JournalHolder::Nobody;
                break;
            case platform::Holder::Unknown:
                l.holder = JournalHolder::Unknown;
                break;
            }
        } else if (sm_->removed) {
            // Removed and read to its end: its program placed its rows, or a recovery did.
            l.holder = JournalHolder::Nobody;
        }
    }
    if (!sm)
        return l;
    l.bootId = sm->bootId;
    const auto take = [&l](std::int64_t wall, std::int64_t boot) {
        if (!l.hasRow || wall >= l.newestRow.wallClock_ms)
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

void JournalFollower::rescan(Recording& recording, Update* update) {
    for (Followed* f : {sm_.get(), mcu_.get()}) {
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
            if (f->source == Source::Sm && f->parser) {
                // The McuData rows so far belong to the test that ends here.
                if (mcu_->fd >= 0 && !mcu_->failed)
                    readNew(*mcu_, recording, update);
                keepAsEarlier();
            }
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
