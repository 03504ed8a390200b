#include "parallelSheet.h"

#include "sharedStrings.h"
#include "sheetBuilder.h"
#include "sheetParser.h"
#include "sheetScanner.h"
#include "xlsxLimits.h"
#include "xmlParser.h"
#include "zipPackage.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace workbook::detail {

namespace {

constexpr std::size_t readBytes = 1024 * 1024;
// Where <sheetData> must have begun; the parts before it are small.
constexpr std::size_t maxHeadBytes = 4 * 1024 * 1024;
const std::string sheetDataStart = "<sheetData>";
const std::string sheetDataEnd = "</sheetData>";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when the document before <sheetData> declares UTF-8 or nothing (UTF-8 by default); the
// segments are parsed as UTF-8 without the declaration.
bool declaresUtf8(std::string head) {
    if (head.compare(0, 3, "\xEF\xBB\xBF") == 0)
        head.erase(0, 3);
    if (head.compare(0, 5, "<?xml") != 0)
        return true;
    const std::size_t close = head.find("?>");
    if (close == std::string::npos)
        return false;
    const std::string declaration = head.substr(0, close);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return true;
    const std::size_t quote = declaration.find_first_of("\"'", at);
    if (quote == std::string::npos)
        return false;
    const std::size_t end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string::npos)
        return false;
    std::string name = declaration.substr(quote + 1, end - quote - 1);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name == "utf-8" || name == "utf8";
}

// The start of the last "<row" tag in [1, size) whose name ends within the bytes; npos when
// there is none. A cut there leaves whole rows before it and less than a row after it, which
// is all that is carried into the next segment.
std::size_t lastRowStart(const char* data, std::size_t size) {
    for (std::size_t end = size; end > 1;) {
        const void* found = memrchr(data + 1, '<', end - 1);
        if (!found)
            return std::string::npos;
        const std::size_t at = std::size_t(static_cast<const char*>(found) - data);
        if (at + 4 < size && std::memcmp(data + at, "<row", 4) == 0 &&
            (isSpace(data[at + 4]) || data[at + 4] == '>' || data[at + 4] == '/'))
            return at;
        end = at;
    }
    return std::string::npos;
}

// The bytes of one segment. The inflating thread writes into it straight from the zip entry,
// and a buffer comes back to it once parsed, so the sheet is neither copied nor spread over
// freshly mapped pages.
struct Segment {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void reserve(std::size_t bytes) {
        if (bytes <= capacity)
            return;
        // Uninitialised: every byte is written before it is read.
        std::unique_ptr<char[]> larger(new char[bytes]);
        if (size > 0) // a fresh segment has no buffer yet: memcpy must not see its null
            std::memcpy(larger.get(), data.get(), size);
        data = std::move(larger);
        capacity = bytes;
    }
};

// Parses queued segments on worker threads. Results are kept by segment number so that they
// are merged in document order.
class SegmentPool {
public:
    SegmentPool(const SharedStrings& shared, const SheetBuilder& whole, const std::string& part,
                unsigned workers)
        : shared_(shared), whole_(whole), part_(part), maxQueued_(2 * std::size_t(workers)) {
        for (unsigned i = 0; i < workers; ++i)
            threads_.emplace_back([this] { work(); });
    }

    ~SegmentPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    bool failed() const { return failed_.load(); }

    // While the queue is full, which bounds the memory of segments in flight, the calling
    // thread parses queued segments itself instead of waiting: with few CPUs the inflating
    // thread would otherwise sit idle while a worker parses.
    void push(Segment segment) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (queue_.size() >= maxQueued_ && !failed_.load()) {
            Job job = std::move(queue_.back());
            queue_.pop_back();
            ++busy_;
            lock.unlock();
            run(std::move(job));
            lock.lock();
        }
        queue_.push_back({results_.size(), std::move(segment)});
        results_.emplace_back();
        counts_.push_back(0);
        lock.unlock();
        wake_.notify_one();
    }

    // A buffer for the next segment: one whose segment has been parsed, or a new one.
    Segment freeBuffer() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty())
            return {};
        Segment s = std::move(spare_.back());
        spare_.pop_back();
        s.size = 0;
        return s;
    }

    // Waits for every queued segment; true when all of them parsed.
    bool drain() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return (queue_.empty() && busy_ == 0) || failed_.load(); });
        return !failed_.load();
    }

    // Merges the parsed segments into out in document order; false past the cell limit.
    bool mergeInto(SheetBuilder* out) {
        std::uint64_t cells = 0;
        for (std::uint64_t n : counts_)
            cells += n;
        if (cells > limits::maxCells)
            return false;
        std::size_t kept = out->cellCount();
        for (const auto& r : results_)
            kept += r->cellCount();
        out->reserveCells(kept);
        for (auto& r : results_)
            out->append(std::move(*r));
        return true;
    }

private:
    struct Job {
        std::size_t index;
        Segment bytes;
    };

    // The scanner takes the segment when it can; what it cannot take, expat parses afresh.
    std::unique_ptr<SheetBuilder> parseSegment(const Segment& bytes, std::uint64_t* count) {
        auto result = std::make_unique<SheetBuilder>(SheetBuilder::segmentOf(whole_));
        {
            SheetParser parser(shared_, result.get(), {true, &cellCount_});
            if (scanRowSegment(bytes.data.get(), bytes.size, parser)) {
                *count = parser.cellCount();
                return result;
            }
        }
        result = std::make_unique<SheetBuilder>(SheetBuilder::segmentOf(whole_));
        SheetParser parser(shared_, result.get(), {true, &cellCount_});
        XmlParser xml(parser, part_, "UTF-8");
        static const char open[] = "<worksheet><sheetData>";
        static const char close[] = "</sheetData></worksheet>";
        xml.feed(open, sizeof open - 1, false);
        xml.feed(bytes.data.get(), bytes.size, false);
        xml.feed(close, sizeof close - 1, true);
        *count = parser.cellCount();
        return result;
    }

    void work() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return closing_ || !queue_.empty(); });
                if (closing_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                ++busy_;
            }
            run(std::move(job));
        }
    }

    // Parses one job taken from the queue (busy_ counts it) and files its result.
    void run(Job job) {
        std::unique_ptr<SheetBuilder> result;
        std::uint64_t count = 0;
        if (!failed_.load()) {
            try {
                result = parseSegment(job.bytes, &count);
                if (keptText_.fetch_add(result->keptTextBytes()) + result->keptTextBytes() >
                    limits::maxKeptTextBytes)
                    result.reset();
            } catch (...) {
                // Whatever went wrong, the single-threaded parse will meet it again and
                // say it properly.
                result.reset();
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            spare_.push_back(std::move(job.bytes));
            if (result) {
                results_[job.index] = std::move(result);
                counts_[job.index] = count;
            } else {
                failed_.store(true);
            }
        }
        done_.notify_all();
    }

    const SharedStrings& shared_;
    const SheetBuilder& whole_;
    const std::string& part_;
    const std::size_t maxQueued_;

    std::mutex mutex_;
    std::condition_variable wake_; // a job arrived or the pool closes
    std::condition_variable done_; // a job finished
    std::deque<Job> queue_;
    std::vector<Segment> spare_; // buffers of parsed segments, for the next ones
    std::size_t busy_ = 0;
    bool closing_ = false;
    std::vector<std::unique_ptr<SheetBuilder>> results_;
    std::vector<std::uint64_t> counts_;
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> cellCount_{0};
    std::atomic<std::uint64_t> keptText_{0};
    std::vector<std::thread> threads_; // joined in the destructor, before the members go
};

// Sees the document without its rows; any cell it meets means the cut went wrong.
class Skeleton {
public:
    Skeleton(const SharedStrings& shared, const SheetBuilder& whole, const std::string& part)
        : builder_(SheetBuilder::segmentOf(whole)), handler_(shared, &builder_),
          parser_(handler_, part) {}

    // False when the skeleton is not well-formed.
    bool feed(const char* data, std::size_t size, bool last) {
        try {
            parser_.feed(data, size, last);
            return true;
        } catch (...) {
            return false;
        }
    }
    bool sawCells() const { return handler_.cellCount() > 0; }

private:
    SheetBuilder builder_;
    SheetParser handler_;
    XmlParser parser_;
};

} // namespace

bool parseSheetInParallel(const ZipPackage& package, const std::string& part,
                          const SharedStrings& shared, SheetBuilder* out,
                          const ParallelOptions& options) {
    ZipEntryStream stream(package, part, limits::maxSheetBytes);
    Skeleton skeleton(shared, *out, part);
    SegmentPool pool(shared, *out, part, std::max(1u, options.workers));
    const std::size_t segmentBytes = std::max<std::size_t>(options.segmentBytes, 1);
    // Rows longer than this are not worth splitting.
    const std::size_t maxSegmentBytes = 16 * segmentBytes + maxHeadBytes;

    // The head, up to and with <sheetData>, is small: it is read apart and fed to the
    // skeleton; what follows it begins the first segment.
    std::string head;
    std::size_t headEnd = 0;
    for (;;) {
        const std::size_t old = head.size();
        head.resize(old + readBytes);
        const std::size_t got = stream.read(&head[old], readBytes);
        head.resize(old + got);
        const std::size_t at = head.find(sheetDataStart, old < sheetDataStart.size() ? 0 : old - sheetDataStart.size());
        if (at != std::string::npos) {
            headEnd = at + sheetDataStart.size();
            break;
        }
        if (got == 0 || head.size() > maxHeadBytes)
            return false;
    }
    if (!declaresUtf8(head.substr(0, headEnd - sheetDataStart.size())) ||
        !skeleton.feed(head.data(), headEnd, false))
        return false;

    // Rows: each segment is filled straight from the entry to segmentBytes, then cut after
    // its last whole row; the part row goes on into the next segment. </sheetData> is looked
    // for only where no row follows: one inside a segment makes that segment fail to parse,
    // and the caller then reads the sheet again on one thread.
    Segment segment = pool.freeBuffer();
    segment.reserve(std::max(segmentBytes, head.size() - headEnd));
    segment.size = head.size() - headEnd;
    std::memcpy(segment.data.get(), head.data() + headEnd, segment.size);
    std::string().swap(head);
    std::size_t want = segmentBytes; // bytes the segment is filled to before a cut
    bool last = false;
    for (;;) {
        while (segment.size < want && !last) {
            segment.reserve(want);
            const std::size_t got = stream.read(segment.data.get() + segment.size, want - segment.size);
            segment.size += got;
            last = got == 0;
        }
        if (pool.failed())
            return false;
        // Within the first `want` bytes: what the head brought may hold several segments.
        const std::size_t cut =
            last ? std::string::npos : lastRowStart(segment.data.get(), std::min(segment.size, want));
        if (cut == std::string::npos) {
            const void* found = memmem(segment.data.get(), segment.size, sheetDataEnd.data(), sheetDataEnd.size());
            if (found) {
                const std::size_t end = std::size_t(static_cast<const char*>(found) - segment.data.get());
                const std::size_t tail = segment.size - end;
                std::string rest(segment.data.get() + end, tail);
                segment.size = end;
                if (end > 0)
                    pool.push(std::move(segment));
                if (!skeleton.feed(rest.data(), rest.size(), last))
                    return false;
                break;
            }
            if (last || segment.size >= maxSegmentBytes)
                return false;
            want = segment.size + segmentBytes;
            continue;
        }
        Segment next = pool.freeBuffer();
        const std::size_t carried = segment.size - cut;
        next.reserve(std::max(segmentBytes, carried));
        std::memcpy(next.data.get(), segment.data.get() + cut, carried);
        next.size = carried;
        segment.size = cut;
        pool.push(std::move(segment));
        segment = std::move(next);
        want = segmentBytes;
    }
    // The rest of the document after </sheetData>.
    std::vector<char> chunk(readBytes);
    while (!last) {
        const std::size_t got = stream.read(chunk.data(), chunk.size());
        last = got == 0;
        if (!skeleton.feed(chunk.data(), got, last))
            return false;
    }
    if (!pool.drain() || skeleton.sawCells())
        return false;
    return pool.mergeInto(out);
}

} // namespace workbook::detail
