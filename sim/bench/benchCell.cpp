#include "benchCell.h"

#include "portFolder.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <signal.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

using Word = std::atomic<std::uint64_t>;
static_assert(Word::is_always_lock_free, "the shared words must be lock-free to work across processes");

constexpr char magic[8] = {'V', 'H', 'B', 'E', 'N', 'C', 'H', '\0'};

// The mapped layout; values travel as the bits of their doubles in atomic words.
struct Layout {
    char magic[8];
    std::uint32_t version;
    std::uint32_t size;
    Word sequence;
    Word time_s, current_mA, voltage_mV, soc_pct, capacity_mAh;
    Word writerPid;
};
static_assert(sizeof(Layout) == layoutSize, "layout size");
static_assert(offsetof(Layout, sequence) == 16 && offsetof(Layout, writerPid) == 64, "layout offsets");

std::uint64_t bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
double value(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// A writer that leaves a half-written state (killed) makes readers give up after this many tries.
constexpr int readTries = 64;

// Opens the cell file without following a link, and only a regular file of this user that
// nobody else may write (another user could otherwise change the bench's cell from outside).
// -1 with *cause when refused or not opened; *cause stays empty when the file does not exist.
int openCell(const std::string& path, int flags, struct stat* st, std::string* cause) {
    cause->clear();
    // O_NONBLOCK: a fifo planted under the name must not hold the open.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int why = errno;
        if (why == ELOOP)
            *cause = path + ": refused as the bench cell: it is a symbolic link";
        else if (why != ENOENT)
            *cause = path + ": cannot open: " + std::strerror(why);
        return -1;
    }
    std::string refusal;
    if (::fstat(fd, st) != 0)
        refusal = std::string("cannot look at it: ") + std::strerror(errno);
    else if (!S_ISREG(st->st_mode))
        refusal = "it is not a regular file";
    else
        refusal = platform::notPrivateCause(*st);
    if (refusal.empty())
        return fd;
    ::close(fd);
    *cause = path + ": refused as the bench cell: " + refusal;
    return -1;
}

} // namespace

std::string defaultCellPath(const std::string& portDirectory) { return portDirectory + "/bench-cell"; }

CellPublisher::CellPublisher(const std::string& path) : path_(path) {
    struct stat st {};
    std::string refusal;
    const int fd = openCell(path, O_RDWR | O_CREAT, &st, &refusal);
    if (fd < 0)
        throw std::runtime_error(refusal.empty() ? path + ": cannot open: " + std::strerror(ENOENT) : refusal);
    inode_ = std::uint64_t(st.st_ino);
    if (::ftruncate(fd, layoutSize) != 0) {
        const int cause = errno;
        ::close(fd);
        throw std::runtime_error(path + ": cannot size: " + std::strerror(cause));
    }
    map_ = ::mmap(nullptr, layoutSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int cause = errno;
    ::close(fd);
    if (map_ == MAP_FAILED) {
        map_ = nullptr;
        throw std::runtime_error(path + ": cannot map: " + std::strerror(cause));
    }
    auto* l = static_cast<Layout*>(map_);
    // One publisher per file: a live one elsewhere keeps it (its readers would see two cells).
    if (std::memcmp(l->magic, magic, sizeof magic) == 0 && l->version == layoutVersion) {
        const pid_t other = pid_t(l->writerPid.load(std::memory_order_relaxed));
        if (other > 0 && other != ::getpid() && (::kill(other, 0) == 0 || errno == EPERM)) {
            ::munmap(map_, layoutSize);
            map_ = nullptr;
            throw std::runtime_error(path + ": the bench cell of the live process " + std::to_string(other) +
                                     "; give another file with --bench-file");
        }
    }
    // A reader takes the writer's pid first (acquire), then the header and the values: the pid
    // goes last, by a release store, once the header and a whole (zero) state are in place.
    l->writerPid.store(0, std::memory_order_relaxed);
    l->sequence.store(0, std::memory_order_relaxed);
    for (Word* w : {&l->time_s, &l->current_mA, &l->voltage_mV, &l->soc_pct, &l->capacity_mAh})
        w->store(bits(0.0), std::memory_order_relaxed);
    l->version = layoutVersion;
    l->size = layoutSize;
    std::memcpy(l->magic, magic, sizeof magic);
    l->writerPid.store(std::uint64_t(::getpid()), std::memory_order_release);
}

CellPublisher::~CellPublisher() {
    if (map_)
        ::munmap(map_, layoutSize);
    // Only our own file: a later publisher may have made a new one under the name.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && std::uint64_t(st.st_ino) == inode_)
        ::unlink(path_.c_str());
}

void CellPublisher::publish(const CellState& s) {
    auto* l = static_cast<Layout*>(map_);
    const std::uint64_t seq = l->sequence.load(std::memory_order_relaxed);
    l->sequence.store(seq + 1, std::memory_order_relaxed);
    // Release stores, no fences (ThreadSanitizer does not model fences): a reader that sees any
    // new value also sees the odd sequence before it, and so retries.
    l->time_s.store(bits(s.time_s), std::memory_order_release);
    l->current_mA.store(bits(s.current_mA), std::memory_order_release);
    l->voltage_mV.store(bits(s.voltage_mV), std::memory_order_release);
    l->soc_pct.store(bits(s.soc_pct), std::memory_order_release);
    l->capacity_mAh.store(bits(s.capacity_mAh), std::memory_order_release);
    l->sequence.store(seq + 2, std::memory_order_release);
}

CellReader::CellReader(std::string path) : path_(std::move(path)) {}

CellReader::~CellReader() { close(); }

void CellReader::close() {
    if (map_)
        ::munmap(map_, layoutSize);
    map_ = nullptr;
}

bool CellReader::open() {
    struct stat st {};
    const int fd = openCell(path_, O_RDONLY, &st, &refusal_);
    if (fd < 0)
        return false;
    if (st.st_size < off_t(layoutSize)) {
        ::close(fd);
        return false;
    }
    void* m = ::mmap(nullptr, layoutSize, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (m == MAP_FAILED)
        return false;
    map_ = m;
    inode_ = std::uint64_t(st.st_ino);
    return true;
}

std::optional<CellState> CellReader::read() {
    busy_ = false;
    // A new publisher makes a new file: follow it when the name is another entry now.
    struct stat st {};
    const bool present = ::lstat(path_.c_str(), &st) == 0;
    if (!present)
        refusal_.clear();
    if (map_ && (!present || std::uint64_t(st.st_ino) != inode_))
        close();
    if (!map_ && (!present || !open()))
        return std::nullopt;
    const auto* l = static_cast<const Layout*>(map_);
    const pid_t writer = pid_t(l->writerPid.load(std::memory_order_acquire));
    if (writer <= 0)
        return std::nullopt;
    if (std::memcmp(l->magic, magic, sizeof magic) != 0)
        return std::nullopt;
    if (l->version != layoutVersion || l->size != layoutSize)
        return std::nullopt;
    if (::kill(writer, 0) != 0 && errno == ESRCH)
        return std::nullopt; // the publisher has ended: its cell is gone
    for (int attempt = 0; attempt < readTries; ++attempt) {
        const std::uint64_t before = l->sequence.load(std::memory_order_acquire);
        if (before & 1)
            continue;
        CellState s;
        s.time_s = value(l->time_s.load(std::memory_order_acquire));
        s.current_mA = value(l->current_mA.load(std::memory_order_acquire));
        s.voltage_mV = value(l->voltage_mV.load(std::memory_order_acquire));
        s.soc_pct = value(l->soc_pct.load(std::memory_order_acquire));
        s.capacity_mAh = value(l->capacity_mAh.load(std::memory_order_acquire));
        if (l->sequence.load(std::memory_order_relaxed) == before)
            return s;
    }
    busy_ = true;
    return std::nullopt;
}

} // namespace bench
