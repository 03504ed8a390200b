// Reading journal files: from a descriptor in pieces through one buffer, holes found by
// seeking (the one reader of journal files; declared in journalParser.h).
#include "journalParser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

namespace {

[[noreturn]] void readFailure(const char* what) {
    throw JournalError(0, std::string(what) + ": " + std::strerror(errno));
}

void feedFile(const std::string& path, JournalParser& parser) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        readFailure("cannot open");
    std::vector<char> buffer;
    try {
        feedFromDescriptor(fd, parser, buffer);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

JournalRead released(JournalParser& parser) {
    parser.finish();
    JournalRead read;
    read.damage = parser.damage();
    read.usedBytes = parser.usedBytes();
    read.contents = parser.release();
    return read;
}

} // namespace

bool feedFromDescriptor(int fd, JournalParser& parser, std::vector<char>& buffer,
                        std::uint64_t maxBytes) {
    if (buffer.empty())
        buffer.resize(std::size_t(256) << 10);
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        readFailure("cannot seek");
    std::uint64_t taken = 0;
    bool seekable = true; // whether the file system tells holes from data
    off_t dataEnd = at;   // where the data found by seeking ends
    for (;;) {
        if (maxBytes > 0 && taken >= maxBytes)
            return false;
        if (seekable && at >= dataEnd) {
            off_t data = ::lseek(fd, at, SEEK_DATA);
            bool pastData = data < 0 && errno == ENXIO;
            struct stat st {};
            if (pastData) {
                // A writer may have appended since: what the size now covers is a hole only
                // when a second look, after the size was read, finds no data in it.
                if (::fstat(fd, &st) != 0)
                    readFailure("cannot stat");
                if (st.st_size > at) {
                    data = ::lseek(fd, at, SEEK_DATA);
                    pastData = data < 0 && errno == ENXIO;
                }
            }
            if (pastData) {
                // The rest, up to the size seen, is a hole.
                if (st.st_size > at) {
                    parser.feedHole(std::uint64_t(st.st_size - at));
                    taken += std::uint64_t(st.st_size - at);
                    at = st.st_size;
                }
                if (::lseek(fd, at, SEEK_SET) < 0)
                    readFailure("cannot seek");
                return true;
            }
            if (data < 0) {
                seekable = false; // plain reads then; such a file system stores no holes
            } else {
                if (data > at) {
                    parser.feedHole(std::uint64_t(data - at));
                    taken += std::uint64_t(data - at);
                    at = data;
                }
                const off_t hole = ::lseek(fd, at, SEEK_HOLE);
                dataEnd = hole > at ? hole : at + off_t(buffer.size());
            }
            if (::lseek(fd, at, SEEK_SET) < 0)
                readFailure("cannot seek");
        }
        std::size_t want = buffer.size();
        if (seekable)
            want = std::min<std::uint64_t>(want, std::uint64_t(dataEnd - at));
        if (maxBytes > 0)
            want = std::min<std::uint64_t>(want, maxBytes - taken);
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readFailure("read error");
        if (n == 0)
            return true;
        at += n;
        taken += std::uint64_t(n);
        parser.feed(std::string_view(buffer.data(), std::size_t(n)));
    }
}

JournalParser::Contents readJournal(const std::string& path) {
    JournalParser parser;
    feedFile(path, parser);
    return parser.release();
}

JournalRead readJournal(const std::string& path, Tolerance tolerance) {
    JournalParser parser(tolerance);
    feedFile(path, parser);
    return released(parser);
}

JournalRead readJournal(int fd, Tolerance tolerance) {
    if (::lseek(fd, 0, SEEK_SET) < 0)
        readFailure("cannot seek");
    JournalParser parser(tolerance);
    std::vector<char> buffer;
    feedFromDescriptor(fd, parser, buffer);
    return released(parser);
}

JournalRead readJournalBytes(std::string_view bytes, Tolerance tolerance) {
    JournalParser parser(tolerance);
    parser.feed(bytes);
    return released(parser);
}

} // namespace journal
