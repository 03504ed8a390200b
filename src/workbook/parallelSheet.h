#pragma once
// Parsing one worksheet on several threads. expat reads about 100 MB/s, so a sheet of
// 100,000 rows x 33 columns (about 100 MB of XML) takes over a second on one thread. Here the
// calling thread inflates the sheet and cuts its <sheetData> at "<row" tags into segments of
// whole rows, which workers parse with parsers of their own: the row scanner
// (sheetScanner.h), or expat for a segment the scanner leaves to it. The rest of the document
// is parsed as a skeleton, so the whole is still checked for well-formedness.
//
// A textual cut can be fooled (a comment or CDATA holding "<row", rows without r=, another
// encoding than UTF-8). Every such case makes some segment fail, and then the caller parses
// the sheet again on one thread, which gives the authoritative result or error.
#include <cstddef>
#include <string>

namespace workbook {
class SheetBuilder;
}

namespace workbook::detail {

class ZipPackage;
struct SharedStrings;

struct ParallelOptions {
    unsigned workers = 4;
    std::size_t segmentBytes = 2 * 1024 * 1024;
};

// Parses the sheet part into out. False when the parallel parse did not succeed; out is then
// unchanged. Throws WorkbookError for failures of the entry itself (damaged, too big), which a
// second reading would meet again.
bool parseSheetInParallel(const ZipPackage& package, const std::string& part,
                          const SharedStrings& shared, SheetBuilder* out,
                          const ParallelOptions& options);

} // namespace workbook::detail
