#include "zipWriter.h"

#include "workbookError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace workbook::detail {

namespace {

constexpr std::size_t outputChunk = 256 * 1024;

void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// MS-DOS date and time of the local time now, as zip entries carry them.
void dosNow(std::uint16_t* time, std::uint16_t* date) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    *time = std::uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    *date = std::uint16_t((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

} // namespace

struct ZipWriter::Impl {
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
    };

    std::string path;
    int fd = -1;
    bool ownsFd = false; // opened here from a path, closed by finish()
    int level = 1;
    std::uint16_t dosTime = 0, dosDate = 0;
    std::uint64_t written = 0; // bytes in the file so far
    std::string out;           // bytes waiting for write()
    std::vector<Entry> entries;
    bool inEntry = false;
    z_stream z{};
    bool zReady = false;
    std::vector<unsigned char> deflated = std::vector<unsigned char>(outputChunk);

    [[noreturn]] void fail(const std::string& why) const {
        throw WorkbookError("Cannot write workbook '" + path + "': " + why);
    }

    void flushOut() {
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, left);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(std::strerror(errno));
            }
            p += n;
            left -= std::size_t(n);
        }
        written += out.size();
        out.clear();
    }

    void emit(const void* data, std::size_t size) {
        out.append(static_cast<const char*>(data), size);
        if (out.size() >= outputChunk)
            flushOut();
    }

    std::string localHeader(const Entry& e) const {
        std::string h;
        put32(h, 0x04034b50);
        put16(h, 20);     // version needed: deflate
        put16(h, 0x0800); // names in UTF-8
        put16(h, 8);      // deflate
        put16(h, dosTime);
        put16(h, dosDate);
        put32(h, e.crc);
        put32(h, std::uint32_t(e.compressed));
        put32(h, std::uint32_t(e.size));
        put16(h, std::uint32_t(e.name.size()));
        put16(h, 0);
        h += e.name;
        return h;
    }

    void deflateSome(const unsigned char* data, std::size_t size, int flush) {
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = uInt(size);
        do {
            z.next_out = deflated.data();
            z.avail_out = uInt(deflated.size());
            const int rc = ::deflate(&z, flush);
            if (rc == Z_STREAM_ERROR)
                fail("deflate failed");
            const std::size_t produced = deflated.size() - z.avail_out;
            emit(deflated.data(), produced);
            entries.back().compressed += produced;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }

    void pwriteAll(const char* p, std::size_t size, std::uint64_t at) const {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd, p, size, off_t(at));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(std::strerror(errno));
            }
            p += n;
            size -= std::size_t(n);
            at += std::uint64_t(n);
        }
    }

    void preadAll(char* p, std::size_t size, std::uint64_t at) const {
        while (size > 0) {
            const ssize_t n = ::pread(fd, p, size, off_t(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(std::strerror(errno));
            if (n == 0)
                fail("the file ended while its entries were moved");
            p += n;
            size -= std::size_t(n);
            at += std::uint64_t(n);
        }
    }

    // Moves the file's bytes [from, written) to start at `to`, in chunks, in the order that
    // never overwrites bytes still to be moved; the file then ends after them.
    void moveTail(std::uint64_t from, std::uint64_t to) {
        const std::uint64_t size = written - from;
        std::vector<char> buffer(outputChunk);
        for (std::uint64_t done = 0; done < size;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(buffer.size(), size - done));
            // Backwards when moving up, forwards when moving down.
            const std::uint64_t at = to > from ? size - done - n : done;
            preadAll(buffer.data(), n, from + at);
            pwriteAll(buffer.data(), n, to + at);
            done += n;
        }
        written = to + size;
        if (to < from && ::ftruncate(fd, off_t(written)) != 0)
            fail(std::strerror(errno));
        if (::lseek(fd, off_t(written), SEEK_SET) < 0)
            fail(std::strerror(errno));
    }

    // The raw deflate of a whole small part.
    std::string deflatedWhole(const std::string& text, const std::string& name) const {
        z_stream s{};
        if (::deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            fail("cannot start deflate");
        std::string out(::deflateBound(&s, uLong(text.size())), '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        s.avail_in = uInt(text.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        const int rc = ::deflate(&s, Z_FINISH);
        out.resize(out.size() - s.avail_out);
        ::deflateEnd(&s);
        if (rc != Z_STREAM_END)
            fail("deflate failed for " + name);
        return out;
    }
};

ZipWriter::ZipWriter(const Destination& to, int level) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.path = to.name;
    d.level = level;
    if (to.fd >= 0) {
        d.fd = to.fd;
    } else {
        d.fd = ::open(to.name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (d.fd < 0)
            d.fail(std::strerror(errno));
        d.ownsFd = true;
    }
    dosNow(&d.dosTime, &d.dosDate);
    d.out.reserve(outputChunk + 64 * 1024);
}

ZipWriter::~ZipWriter() {
    if (impl_->zReady)
        ::deflateEnd(&impl_->z);
    if (impl_->ownsFd)
        ::close(impl_->fd);
}

void ZipWriter::beginEntry(const std::string& name) {
    Impl& d = *impl_;
    if (d.inEntry)
        d.fail("an entry is still open");
    Impl::Entry e;
    e.name = name;
    e.offset = d.written + d.out.size();
    if (!fitsZip32(e.offset))
        d.fail("the workbook reaches 4 GiB before " + name +
               ", more than a zip without ZIP64 holds");
    d.entries.push_back(e);
    const std::string header = d.localHeader(e); // sizes patched at endEntry
    d.emit(header.data(), header.size());
    d.z = z_stream{};
    if (::deflateInit2(&d.z, d.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        d.fail("cannot start deflate");
    d.zReady = true;
    d.inEntry = true;
}

void ZipWriter::add(std::string_view bytes) {
    Impl& d = *impl_;
    Impl::Entry& e = d.entries.back();
    // Refused before any of it is taken, so the deflate's 32-bit count never wraps either.
    if (!fitsZip32(e.size + bytes.size()))
        d.fail(e.name + " reaches 4 GiB, more than a zip entry without ZIP64 holds");
    e.crc =
        std::uint32_t(::crc32_z(e.crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    e.size += bytes.size();
    d.deflateSome(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), Z_NO_FLUSH);
}

void ZipWriter::endEntry() {
    Impl& d = *impl_;
    d.deflateSome(nullptr, 0, Z_FINISH);
    ::deflateEnd(&d.z);
    d.zReady = false;
    d.inEntry = false;
    const Impl::Entry& e = d.entries.back();
    if (!fitsZip32(e.compressed))
        d.fail(e.name + " deflates to 4 GiB, more than a zip entry without ZIP64 holds");
    d.flushOut();
    const std::string header = d.localHeader(e);
    d.pwriteAll(header.data(), header.size(), e.offset);
}

void ZipWriter::replaceLeadingEntries(
    const std::vector<std::pair<std::string, std::string>>& parts) {
    Impl& d = *impl_;
    if (d.inEntry)
        d.fail("an entry is still open");
    if (parts.size() > d.entries.size())
        d.fail("fewer entries than are to be replaced");
    d.flushOut();
    std::string front;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& [name, text] = parts[i];
        Impl::Entry e;
        e.name = name;
        e.offset = front.size();
        e.crc =
            std::uint32_t(::crc32_z(0, reinterpret_cast<const Bytef*>(text.data()), text.size()));
        e.size = text.size();
        const std::string data = d.deflatedWhole(text, name);
        e.compressed = data.size();
        front += d.localHeader(e);
        front += data;
        d.entries[i] = e;
    }
    const std::uint64_t oldEnd =
        parts.size() < d.entries.size() ? d.entries[parts.size()].offset : d.written;
    const std::uint64_t newEnd = front.size();
    if (newEnd != oldEnd)
        d.moveTail(oldEnd, newEnd);
    d.pwriteAll(front.data(), front.size(), 0);
    for (std::size_t i = parts.size(); i < d.entries.size(); ++i)
        d.entries[i].offset = d.entries[i].offset - oldEnd + newEnd;
}

void ZipWriter::finish() {
    Impl& d = *impl_;
    if (d.inEntry)
        endEntry();
    const std::uint64_t directoryStart = d.written + d.out.size();
    if (!fitsZip32(directoryStart) || d.entries.size() >= 0xFFFF)
        d.fail("the workbook reaches 4 GiB, more than a zip without ZIP64 holds");
    std::string dir;
    for (const Impl::Entry& e : d.entries) {
        put32(dir, 0x02014b50);
        put16(dir, 0x0314); // made by: Unix, zip format version 2.0
        put16(dir, 20);
        put16(dir, 0x0800);
        put16(dir, 8);
        put16(dir, d.dosTime);
        put16(dir, d.dosDate);
        put32(dir, e.crc);
        put32(dir, std::uint32_t(e.compressed));
        put32(dir, std::uint32_t(e.size));
        put16(dir, std::uint32_t(e.name.size()));
        put16(dir, 0);              // extra
        put16(dir, 0);              // comment
        put16(dir, 0);              // disk
        put16(dir, 0);              // internal attributes
        put32(dir, 0100644u << 16); // a plain file, rw-r--r--
        put32(dir, std::uint32_t(e.offset));
        dir += e.name;
    }
    const auto recordsSize = std::uint32_t(dir.size());
    put32(dir, 0x06054b50); // end of central directory
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, std::uint32_t(d.entries.size()));
    put16(dir, std::uint32_t(d.entries.size()));
    put32(dir, recordsSize);
    put32(dir, std::uint32_t(directoryStart));
    put16(dir, 0);
    d.emit(dir.data(), dir.size());
    d.flushOut();
    if (!d.ownsFd)
        return; // the descriptor's owner syncs and closes it
    d.ownsFd = false;
    if (::close(d.fd) != 0) {
        d.fd = -1;
        d.fail(std::strerror(errno));
    }
    d.fd = -1;
}

} // namespace workbook::detail
