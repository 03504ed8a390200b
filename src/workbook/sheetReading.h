#pragma once
// readSheet() with the choice between the single-threaded and the parallel parse made
// explicit, so that tests can hold both to the same results.
#include "workbook.h"

namespace workbook::detail {

enum class SheetParsing {
    Automatic,  // inflate and scan on two threads or more for large sheets, on any machine
    Sequential, // on the calling thread only
    Parallel,   // always try the parallel parse, in small segments (for tests)
};

// As workbook::readSheet; parallelUsed, when given, tells whether the parallel parse produced
// the result (false after a fallback to the single-threaded parse).
SheetData readSheet(const std::string& path, const std::string& sheetName,
                    const std::vector<int>& columns, SheetParsing how,
                    bool* parallelUsed = nullptr);

} // namespace workbook::detail
