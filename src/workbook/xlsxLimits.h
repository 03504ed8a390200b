#pragma once
// Bounds of the xlsx format and the limits the reader enforces, so that a damaged or hostile
// file ends in a WorkbookError instead of exhausting memory or time.
#include <cstddef>
#include <cstdint>

namespace workbook::limits {

constexpr int maxRows = 1048576;
constexpr int maxColumns = 16384;
// Columns kept by readSheet() when the caller names none.
constexpr int defaultColumns = 64;

constexpr std::uint64_t mebibyte = 1024 * 1024;
// Decompressed bytes per zip entry. Our largest logs (100,000 rows x 33 columns) make a sheet
// of about 120 MiB.
constexpr std::uint64_t maxSheetBytes = 512 * mebibyte;
constexpr std::uint64_t maxSharedStringsBytes = 64 * mebibyte;
// _rels/.rels, workbook.xml and its relationships, docProps/custom.xml: a few hundred bytes in
// practice.
constexpr std::uint64_t maxSmallPartBytes = 16 * mebibyte;
// A cell holds at most 32767 characters, which UTF-8 spells in at most 4 bytes each.
constexpr std::size_t maxTextCharacters = 32767;
constexpr std::size_t maxTextBytes = maxTextCharacters * 4;
// Cells parsed in one sheet, kept or not: five times our largest logs.
constexpr std::uint64_t maxCells = std::uint64_t(1) << 24;
// Text held for kept cells, apart from the shared strings themselves.
constexpr std::uint64_t maxKeptTextBytes = 256 * mebibyte;
// Custom document properties: the most a file may hold (writer and reader), and the longest
// name or value the writer writes, Excel's limit for a text property. The reader takes texts
// up to maxTextBytes, as other programs write longer ones.
constexpr std::size_t maxDocumentProperties = 4096;
constexpr std::size_t maxPropertyCharacters = 255;
// Entries in the zip: a workbook has about ten.
constexpr std::int64_t maxZipEntries = 10000;

} // namespace workbook::limits
