#include "mcuLogFile.h"

#include "filePlacement.h"
#include "workbook.h"
#include "workbookError.h"

namespace mcu {

namespace {

// Rows written between two looks at the abandon check.
constexpr std::size_t rowsPerCheck = 4096;

void writeSheet(const std::string& path, const McuDataLog& log, std::size_t first,
                std::size_t end, const AbandonCheck& abandon) {
    workbook::StreamWriter writer(path, int(1 + end - first), frameWords + 1);
    for (int c = 1; c <= frameWords + 1; ++c)
        writer.writeText(1, c, logHeading(c));
    int row = 2;
    for (std::size_t i = first; i < end; ++i, ++row) {
        if ((i - first) % rowsPerCheck == 0 && abandon && abandon())
            throw workbook::WorkbookError("the save was given up: the program is ending");
        const FrameWords& words = log.row(i);
        writer.writeInteger(row, 1, std::int64_t(i));
        for (int k = 0; k < frameWords; ++k) {
            // A scaled value is a double also when it is whole (100.0), as the column is.
            if (isScaled(k))
                writer.writeDouble(row, k + 2, words[std::size_t(k)] / 10.0);
            else
                writer.writeInteger(row, k + 2, words[std::size_t(k)]);
        }
    }
    writer.finish();
}

} // namespace

std::string writeMcuLogFile(const std::string& stem, const McuDataLog& log, std::size_t first,
                            std::size_t end, const AbandonCheck& abandon) {
    try {
        return common::placeNewFile(stem, ".xlsx", [&](const std::string& temp) {
            writeSheet(temp, log, first, end, abandon);
        });
    } catch (const common::PlacementError& e) {
        throw workbook::WorkbookError(e.what());
    }
}

} // namespace mcu
