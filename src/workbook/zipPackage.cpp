#include "zipPackage.h"

#include "workbookError.h"
#include "xlsxLimits.h"
#include "xmlParser.h"

#include <zip.h>

namespace workbook::detail {

namespace {

constexpr std::size_t chunkBytes = 128 * 1024;

std::string zipMessage(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

std::string tooBig(const std::string& part, std::uint64_t maxBytes) {
    return "the part '" + part + "' holds more than " +
           std::to_string(maxBytes / limits::mebibyte) + " MiB of XML";
}

} // namespace

ZipPackage::ZipPackage(const std::string& path) {
    int code = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip_) {
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw WorkbookError("not a zip archive, or a damaged or truncated one (" +
                                zipMessage(code) + ")");
        throw WorkbookError("cannot open it: " + zipMessage(code));
    }
    if (zip_get_num_entries(zip_, 0) > limits::maxZipEntries) {
        zip_discard(zip_);
        zip_ = nullptr;
        throw WorkbookError("the zip archive has more than " +
                            std::to_string(limits::maxZipEntries) + " entries");
    }
}

ZipPackage::~ZipPackage() {
    if (zip_)
        zip_discard(zip_);
}

std::int64_t ZipPackage::locate(const std::string& part) const {
    zip_int64_t index = zip_name_locate(zip_, part.c_str(), 0);
    if (index < 0)
        index = zip_name_locate(zip_, part.c_str(), ZIP_FL_NOCASE);
    return index;
}

bool ZipPackage::contains(const std::string& part) const {
    return locate(part) >= 0;
}

std::uint64_t ZipPackage::declaredSize(const std::string& part) const {
    const zip_int64_t index = locate(part);
    if (index < 0)
        throw WorkbookError("the part '" + part + "' is missing");
    zip_stat_t stat;
    if (zip_stat_index(zip_, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
        return stat.size;
    return 0;
}

void ZipPackage::parse(const std::string& part, std::uint64_t maxBytes, XmlHandler& handler) const {
    ZipEntryStream stream(*this, part, maxBytes);
    XmlParser parser(handler, part);
    for (;;) {
        const std::size_t got = stream.read(parser.buffer(chunkBytes), chunkBytes);
        parser.parse(got, got == 0);
        if (got == 0)
            break;
    }
}

ZipEntryStream::ZipEntryStream(const ZipPackage& package, const std::string& part,
                               std::uint64_t maxBytes)
    : part_(part), maxBytes_(maxBytes) {
    declared_ = package.declaredSize(part);
    if (declared_ > maxBytes)
        throw WorkbookError(tooBig(part, maxBytes));
    file_ = zip_fopen_index(package.zip_, zip_uint64_t(package.locate(part)), 0);
    if (!file_)
        throw WorkbookError("cannot read the part '" + part + "': " + zip_strerror(package.zip_));
}

ZipEntryStream::~ZipEntryStream() {
    if (file_)
        zip_fclose(file_);
}

std::size_t ZipEntryStream::read(char* buffer, std::size_t size) {
    const zip_int64_t got = zip_fread(file_, buffer, size);
    if (got < 0)
        throw WorkbookError("the part '" + part_ + "' is damaged: " + zip_file_strerror(file_));
    // The declared size can lie, and libzip compares it only at the end of the entry, so the
    // inflated bytes are counted as they come.
    total_ += std::uint64_t(got);
    // An entry that declares nothing (0) is held to the limit alone.
    if (declared_ > 0 && total_ > declared_)
        throw WorkbookError("the part '" + part_ + "' is damaged: it inflates to more than the " +
                            std::to_string(declared_) + " bytes its zip entry declares");
    if (total_ > maxBytes_)
        throw WorkbookError(tooBig(part_, maxBytes_));
    return std::size_t(got);
}

} // namespace workbook::detail
