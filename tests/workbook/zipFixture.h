#pragma once
// Builders for workbook files made at test time, so that each fixture stays readable as XML
// in the test source.
#include "cellValue.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace wbtest {

using Parts = std::vector<std::pair<std::string, std::string>>; // entry name, content

// Writes the parts as a zip with libzip (deflated). Fails the test on a libzip error.
void writeZip(const std::string& path, const Parts& parts);

// The parts of a minimal workbook with one sheet "Sheet" whose <sheetData> holds sheetData,
// with relative relationship targets as Excel and LibreOffice write them, and a shared
// strings part when sharedStrings (the <si> elements) is not empty.
Parts minimalWorkbook(const std::string& sheetData, const std::string& sharedStrings = {});

// A deflated entry made of prefix, unit repeated count times, and suffix, built without
// compressing every repetition, so that a gigabyte of inflated data costs about a megabyte
// and a few milliseconds.
struct DeflatedEntry {
    std::string name;
    std::string compressed;
    std::uint32_t crc = 0;
    std::uint64_t size = 0; // inflated size
};
DeflatedEntry deflateRepeated(const std::string& name, const std::string& prefix,
                              const std::string& unit, std::uint64_t count,
                              const std::string& suffix);

// A zip archive written byte by byte: the stored parts plus the deflated entries, whose
// header sizes claim declaredSize (the real size when 0).
std::string rawZip(const Parts& stored, const std::vector<DeflatedEntry>& deflated,
                   std::uint64_t declaredSize = 0);

// The inflated text of one entry of a zip file; empty (and a test failure) when absent.
std::string readZipEntry(const std::string& path, const std::string& name);

// The entry names of a zip file in the order of its central directory.
std::vector<std::string> zipEntryNames(const std::string& path);

// Whole-file helpers.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// A fresh folder under /tmp, removed with its contents when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

} // namespace wbtest

namespace workbook {
// Readable cells in test failure messages.
inline void PrintTo(const CellValue& c, std::ostream* out) {
    switch (c.kind()) {
    case CellValue::Kind::Empty:
        *out << "Empty";
        break;
    case CellValue::Kind::Text:
        *out << "Text(\"" << c.asText() << "\")";
        break;
    case CellValue::Kind::Integer:
        *out << "Integer(" << c.asInteger() << ")";
        break;
    case CellValue::Kind::Double:
        out->precision(17);
        *out << "Double(" << c.asNumber() << ")";
        break;
    }
}
} // namespace workbook
