#include "journalFollower.h"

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
    std::vector<char> buffer; // kept between polls: a poll should cost one read() only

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

JournalFollower::Update JournalFollower::poll(Recording& recording, bool rescanFolder) {
    Update update;
    if (rescanFolder)
        rescan(recording, &update);
    for (Followed* f : {sm_.get(), mcu_.get()})
        readNew(*f, recording, &update);
    return update;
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
            open(*f, newest, recording);
            update->changed = true;
        } else if (!present && !f->path.empty()) {
            f->removed = true;
        }
    }
}

void JournalFollower::open(Followed& f, const std::string& path, Recording& recording) {
    f.close();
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
    recording.setOrigin(f.source, "journal " + fileName(path));
}

void JournalFollower::readNew(Followed& f, Recording& recording, Update* update) {
    if (f.fd < 0 || f.failed)
        return;
    std::vector<char>& buffer = f.buffer;
    if (buffer.empty())
        buffer.resize(std::size_t(256) << 10);
    std::size_t total = 0;
    bool atEnd = false;
    try {
        while (total < maxBytesPerPoll_) {
            const ssize_t n =
                ::read(f.fd, buffer.data(), std::min(buffer.size(), maxBytesPerPoll_ - total));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                throw std::runtime_error(std::string("read failed: ") + std::strerror(errno));
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            total += std::size_t(n);
            f.parser->feed(std::string_view(buffer.data(), std::size_t(n)));
        }
        const auto& all = f.parser->contents();
        if (all.hasHeader && (all.kind == journal::Kind::SmData) != (f.source == Source::Sm))
            throw std::runtime_error(std::string("its header names another kind than ") +
                                     kindName(f.source));
        journal::JournalParser::Contents fresh = f.parser->takeNew();
        if (f.source == Source::Sm) {
            for (const auto& s : fresh.steps)
                recording.addStep({double(s.wallClock_ms), s.testCase, s.step, s.description});
            for (const auto& r : fresh.smRows)
                recording.addSmSample(double(r.wallClock_ms), r.vcell_mV, r.icell_mA);
            if (fresh.end)
                recording.setEnd({double(fresh.end->wallClock_ms), fresh.end->how});
            update->changed |= !fresh.smRows.empty() || !fresh.steps.empty() || fresh.end;
        } else {
            for (const auto& r : fresh.mcuRows)
                recording.addMcuFrame(double(r.wallClock_ms), r.words);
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
