#pragma once
// Parsing of A1-style cell references without exceptions, for the reader's hot path.
#include <cstddef>

namespace workbook::detail {

// Parses letters then digits ("AG12", case-insensitive) into 1-based row and column within
// the xlsx bounds. False for anything else, including "", "A0", "1A" and leading zeros.
bool parseCellReference(const char* text, std::size_t size, int* row, int* column);

} // namespace workbook::detail
