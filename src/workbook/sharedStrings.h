#pragma once
// The shared string table of a workbook, held as one block of text with offsets so that a
// table of millions of short strings costs little more than its characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace workbook::detail {

class ZipPackage;

struct SharedStrings {
    std::string text;                   // all strings back to back
    std::vector<std::uint32_t> offsets; // start of string i; one more entry marks the end

    SharedStrings() : offsets{0} {}
    std::size_t size() const { return offsets.size() - 1; }
};

// Reads the shared strings part: each <si> is its <t>, or the <t> of its rich text runs <r>
// joined, without the phonetic runs <rPh>. Throws WorkbookError on a damaged part or a string
// longer than the limit.
SharedStrings readSharedStrings(const ZipPackage& package, const std::string& part);

} // namespace workbook::detail
