#include "mcuLogFile.h"

#include "filePlacement.h"
#include "mcuDataColumns.h"
#include "timeRecord.h"
#include "workbook.h"
#include "workbookError.h"

namespace mcu {

namespace {

void writeSheet(const workbook::Destination& to, const McuDataLog& log, std::size_t first,
                std::size_t end) {
    workbook::StreamWriter writer(to, int(1 + end - first), mcuDataColumns);
    for (int c = 1; c <= mcuDataColumns; ++c)
        writer.writeText(1, c, logHeading(c));
    // Frames passed by the MCU's counter, so that lost frames do not bend the frame period.
    std::int64_t frames = 0;
    int row = 2;
    for (std::size_t i = first; i < end; ++i, ++row) {
        const FrameWords& words = log.row(i);
        if (i > first)
            frames += common::counterFrames(log.row(i - 1)[word::counter], words[word::counter]);
        writer.writeInteger(row, sequenceColumn, std::int64_t(i));
        for (int k = 0; k < frameWords; ++k) {
            // A scaled value is a double also when it is whole (100.0), as the column is.
            if (isScaled(k))
                writer.writeDouble(row, columnOf(std::size_t(k)), words[std::size_t(k)] / 10.0);
            else
                writer.writeInteger(row, columnOf(std::size_t(k)), words[std::size_t(k)]);
        }
    }
    common::TimeRecord record = common::timeRecordOf(log.times(), log.bootId(),
                                                     std::int64_t(first + 1), std::int64_t(end - first));
    record.framePeriod_ms = common::framePeriod_ms(record, frames);
    record.rowDigest = mcuRowDigest(log, first, end);
    writer.setDocumentProperties(common::encodeTimeRecord(record));
    writer.finish();
}

} // namespace

std::string mcuRowDigest(const McuDataLog& log, std::size_t first, std::size_t end) {
    common::RowDigest digest;
    for (std::size_t i = first; i < end; ++i)
        for (std::int16_t w : log.row(i))
            digest.add(std::int64_t(w));
    return digest.text();
}

std::string writeMcuLogFile(const std::string& stem, const McuDataLog& log, std::size_t first,
                            std::size_t end) {
    try {
        return common::placeNewFile(stem, ".xlsx", [&](const common::TempFile& temp) {
            writeSheet(workbook::Destination(temp.fd(), stem + ".xlsx"), log, first, end);
        });
    } catch (const common::PlacementError& e) {
        throw workbook::WorkbookError(e.what());
    }
}

} // namespace mcu
