#pragma once
// A zip archive written front to back into one file, for workbooks: each entry deflated
// (raw deflate, zlib) as its bytes come, the local header patched with the CRC and sizes once
// the entry ends, then the central directory. The first entries can be replaced before the
// end (replaceLeadingEntries), at the cost of moving what follows. The file is read too, for
// that move. No ZIP64: a workbook of ours stays far below 4 GiB, and an entry, an offset or a
// size that a 32-bit field does not hold is refused. Not thread-safe; one writer per file.
#include "destination.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook::detail {

// Whether a size or an offset fits a 32-bit zip field as itself: 0xFFFFFFFF is reserved for
// "the value is in the ZIP64 field", which readers such as libzip then look for.
constexpr bool fitsZip32(std::uint64_t value) {
    return value < 0xFFFFFFFFu;
}

class ZipWriter {
public:
    // Writes to `to` (destination.h); throws WorkbookError.
    ZipWriter(const Destination& to, int level);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Entries one at a time: begin, any number of add(), end.
    void beginEntry(const std::string& name);
    void add(std::string_view bytes);
    void endEntry();
    // Replaces the first parts.size() entries, all complete, by the given ones (name, whole
    // content), moving the entries after them within the file: for parts at the front that
    // can only be known at the end. Costs one copy of what follows them. Throws WorkbookError.
    void replaceLeadingEntries(const std::vector<std::pair<std::string, std::string>>& parts);
    // Writes the central directory and closes a file it opened; throws WorkbookError.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace workbook::detail
