#pragma once
// What the fuzz targets share: the turning of fuzzer bytes into a workbook file, a scratch
// folder in memory (tmpfs) for the files the readers need, and a check that stops the run
// with a message when a property fails.
#include "zipFixture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The names under which the parts of a part-list input are stored, in order.
constexpr const char* partNames[] = {
    "[Content_Types].xml",        "_rels/.rels",
    "xl/workbook.xml",            "xl/_rels/workbook.xml.rels",
    "xl/worksheets/sheet1.xml",   "xl/sharedStrings.xml",
};

// The bytes of a workbook file made from a fuzzer input. An input whose first byte is even
// is the file itself (a zip archive, perhaps damaged: "PK" starts every real one); an odd
// first byte is followed by the parts of a package separated by NUL bytes (which XML never
// holds), stored in a zip under partNames, so that mutations reach the XML parsers.
std::string workbookFile(const std::uint8_t* data, std::size_t size);

// A part-list input: the marker byte and the parts' texts joined by NUL bytes, in the order
// of partNames (the order wbtest::minimalWorkbook gives them in); for the seed writer.
std::string partListInput(const wbtest::Parts& parts);

// A folder of this process under /dev/shm (the working folder's tmp when there is none),
// created on first use; files there cost no disk writes.
const std::string& scratchFolder();
// Writes bytes to a file in the scratch folder and returns its path.
std::string writeScratchFile(const std::string& name, const std::string& bytes);
// Removes every file in the scratch folder whose name is not in keep.
void clearScratchFolder(const std::vector<std::string>& keep = {});

// Prints what failed and aborts, so that libFuzzer records the input.
[[noreturn]] void fail(const std::string& what);
inline void check(bool condition, const std::string& what) {
    if (!condition)
        fail(what);
}

} // namespace fuzz
