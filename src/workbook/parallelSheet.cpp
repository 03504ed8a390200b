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

// std::string::find stops at every '<', which this markup has every few bytes; glibc's
// memmem is several times faster over a whole sheet.
std::size_t findText(const std::string& s, const std::string& what, std::size_t from) {
    if (from >= s.size())
        return std::string::npos;
    const void* at = memmem(s.data() + from, s.size() - from, what.data(), what.size());
    return at ? std::size_t(static_cast<const char*>(at) - s.data()) : std::string::npos;
}

// The first "<row" tag at or after from whose name ends within [from, limit).
std::size_t findRowStart(const std::string& s, std::size_t from, std::size_t limit) {
    for (std::size_t at = s.find("<row", from); at != std::string::npos && at + 4 < limit;
         at = s.find("<row", at + 4)) {
        const char next = s[at + 4];
        if (isSpace(next) || next == '>' || next == '/')
            return at;
    }
    return std::string::npos;
}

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
    void push(std::string segment) {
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
        std::string bytes;
    };

    // The scanner takes the segment when it can; what it cannot take, expat parses afresh.
    std::unique_ptr<SheetBuilder> parseSegment(const std::string& bytes, std::uint64_t* count) {
        auto result = std::make_unique<SheetBuilder>(SheetBuilder::segmentOf(whole_));
        {
            SheetParser parser(shared_, result.get(), {true, &cellCount_});
            if (scanRowSegment(bytes.data(), bytes.size(), parser)) {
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
        xml.feed(bytes.data(), bytes.size(), false);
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

    enum class Phase { Head, Rows, Tail } phase = Phase::Head;
    std::string buffer;
    std::size_t start = 0;     // bytes before start are handed on
    std::size_t endSearch = 0; // where the search for </sheetData> goes on
    for (;;) {
        const std::size_t old = buffer.size();
        buffer.resize(old + readBytes);
        const std::size_t got = stream.read(&buffer[old], readBytes);
        buffer.resize(old + got);
        const bool last = got == 0;
        if (pool.failed())
            return false;

        if (phase == Phase::Head) {
            const std::size_t at = buffer.find(sheetDataStart);
            if (at == std::string::npos) {
                if (last || buffer.size() > maxHeadBytes)
                    return false;
                continue;
            }
            const std::size_t headEnd = at + sheetDataStart.size();
            if (!declaresUtf8(buffer.substr(0, at)) ||
                !skeleton.feed(buffer.data(), headEnd, false))
                return false;
            start = endSearch = headEnd;
            phase = Phase::Rows;
        }

        if (phase == Phase::Rows) {
            const std::size_t end = findText(buffer, sheetDataEnd, endSearch);
            const std::size_t limit = end == std::string::npos ? buffer.size() : end;
            while (limit - start >= segmentBytes) {
                const std::size_t cut = findRowStart(buffer, start + segmentBytes, limit);
                if (cut == std::string::npos)
                    break;
                pool.push(buffer.substr(start, cut - start));
                start = cut;
            }
            if (end != std::string::npos) {
                if (end > start)
                    pool.push(buffer.substr(start, end - start));
                if (!skeleton.feed(buffer.data() + end, buffer.size() - end, last))
                    return false;
                buffer.clear();
                phase = Phase::Tail;
            } else {
                // Rows longer than the segments in flight: not worth splitting.
                if (last || buffer.size() - start > 16 * segmentBytes + maxHeadBytes)
                    return false;
                endSearch =
                    std::max(start, buffer.size() - std::min(buffer.size(), sheetDataEnd.size()));
                if (start > readBytes) {
                    buffer.erase(0, start);
                    endSearch -= start;
                    start = 0;
                }
            }
        } else if (phase == Phase::Tail) {
            if (!skeleton.feed(buffer.data(), buffer.size(), last))
                return false;
            buffer.clear();
        }
        if (last)
            break;
    }
    if (phase != Phase::Tail || !pool.drain() || skeleton.sawCells())
        return false;
    return pool.mergeInto(out);
}

} // namespace workbook::detail
