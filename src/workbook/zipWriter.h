#pragma once
// A zip archive written front to back into one file, for workbooks: each entry deflated
// (raw deflate, zlib) as its bytes come, the local header patched with the CRC and sizes once
// the entry ends, then the central directory. The first entries can be replaced before the
// end (replaceLeadingEntries), at the cost of moving what follows. The file is opened for
// reading too, for that move. No zip64: a workbook of ours stays far below
// 4 GiB, and a larger entry is refused. Not thread-safe; one writer per file.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook::detail {

class ZipWriter {
public:
    // Creates or truncates `path` (never through a symlink); throws WorkbookError.
    ZipWriter(const std::string& path, int level);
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
    // Writes the central directory and closes the file; throws WorkbookError.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace workbook::detail
