#pragma once
// The zip container of a workbook, opened read-only, and the streaming of its entries. An
// entry is inflated in chunks and never held whole in memory.
#include <cstddef>
#include <cstdint>
#include <string>

struct zip;
struct zip_file;

namespace workbook::detail {

class XmlHandler;

class ZipPackage {
public:
    // Opens the file; throws WorkbookError when it is missing or not a zip archive.
    explicit ZipPackage(const std::string& path);
    ~ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;

    // Part names are zip entry names without a leading slash; the lookup falls back to a
    // case-insensitive match, as part names are case-insensitive.
    bool contains(const std::string& part) const;

    // The inflated size the zip entry of part declares, 0 when it declares none; throws
    // WorkbookError when the part is missing.
    std::uint64_t declaredSize(const std::string& part) const;

    // Streams the part through handler. Throws WorkbookError when the part is missing, holds
    // more than maxBytes once inflated, is damaged or is not well-formed XML.
    void parse(const std::string& part, std::uint64_t maxBytes, XmlHandler& handler) const;

private:
    friend class ZipEntryStream;
    std::int64_t locate(const std::string& part) const;
    struct zip* zip_ = nullptr;
};

// The inflated bytes of one entry, in chunks, within a limit.
class ZipEntryStream {
public:
    // Throws WorkbookError when the part is missing, declares more than maxBytes or cannot be
    // opened.
    ZipEntryStream(const ZipPackage& package, const std::string& part, std::uint64_t maxBytes);
    ~ZipEntryStream();
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;

    // Reads up to size bytes; 0 at the end, after libzip has checked the CRC. Throws
    // WorkbookError when the entry is damaged or grows beyond its declared size or the limit.
    std::size_t read(char* buffer, std::size_t size);

private:
    std::string part_;
    std::uint64_t maxBytes_;
    std::uint64_t declared_ = 0;
    std::uint64_t total_ = 0;
    struct zip_file* file_ = nullptr;
};

} // namespace workbook::detail
