#include "timeRecordInput.h"

#include "timeRecord.h"
#include "workbook.h"

#include <algorithm>

namespace loginput {

namespace {

// The anchors' times at every row of one file, linear in the row number between anchors.
void fillRows(const common::TimeRecord& record, bool boot, RowClocks* clocks) {
    const auto& a = record.anchors;
    std::size_t k = 0;
    for (std::int64_t row = record.firstRow; row < record.firstRow + record.rows; ++row) {
        while (k + 2 < a.size() && a[k + 1].row <= row)
            ++k;
        const common::TimeAnchor& lo = a[k];
        const common::TimeAnchor& hi = a.size() > 1 ? a[k + 1] : a[k];
        const double w = hi.row > lo.row ? double(row - lo.row) / double(hi.row - lo.row) : 0.0;
        clocks->wall_s.push_back((double(lo.wallClock_ms) + w * double(hi.wallClock_ms - lo.wallClock_ms)) / 1000.0);
        if (boot)
            clocks->boot_s.push_back((double(lo.boottime_ms) + w * double(hi.boottime_ms - lo.boottime_ms)) / 1000.0);
    }
}

} // namespace

bool readRowClocks(const std::vector<std::string>& files, const std::vector<std::int64_t>& rowsInFile,
                   RowClocks* clocks, std::string* why) {
    std::vector<common::TimeRecord> records;
    bool boot = true;
    std::int64_t nextRow = 1;
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::optional<common::TimeRecord> record;
        try {
            record = common::decodeTimeRecord(workbook::readDocumentProperties(files[f]));
        } catch (const std::exception& e) {
            *why = files[f] + ": its time record cannot be read (" + e.what() + ")";
            return false;
        }
        if (!record) {
            *why = files[f] + " carries no time record";
            return false;
        }
        if (!record->complete || record->anchors.empty()) {
            *why = files[f] + ": its time record is incomplete";
            return false;
        }
        if (record->rows != rowsInFile[f] || record->firstRow != nextRow) {
            *why = files[f] + ": its time record names rows " + std::to_string(record->firstRow) + " to " +
                   std::to_string(record->firstRow + record->rows - 1) + ", the file holds rows " +
                   std::to_string(nextRow) + " to " + std::to_string(nextRow + rowsInFile[f] - 1);
            return false;
        }
        nextRow += record->rows;
        const std::string& firstBoot = records.empty() ? record->bootId : records.front().bootId;
        boot = boot && !record->bootId.empty() && record->bootId == firstBoot;
        for (const common::TimeAnchor& a : record->anchors)
            boot = boot && a.boottime_ms >= 0;
        records.push_back(std::move(*record));
    }
    RowClocks out;
    for (const common::TimeRecord& r : records)
        fillRows(r, boot, &out);
    if (boot) {
        // Interpolated anchors may make the boot clock seem to go back a little (timeRecord.h);
        // the true clock never does, and the latest time so far stays within the tolerance of
        // every row's own.
        for (std::size_t k = 1; k < out.boot_s.size(); ++k) {
            if (out.boot_s[k] < out.boot_s[k - 1] - double(common::bootSlack_ms) / 1000.0) {
                *why = "the time records' boot clock goes back at log row " + std::to_string(k + 1);
                return false;
            }
            out.boot_s[k] = std::max(out.boot_s[k], out.boot_s[k - 1]);
        }
        out.bootId = records.front().bootId;
    }
    *clocks = std::move(out);
    return true;
}

} // namespace loginput
