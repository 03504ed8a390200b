#pragma once
// The time record a log's workbook file keeps once its journal is gone: which boot's clock the
// times are on, which log rows the file holds, and the file's slice of the log's time map, as
// custom document properties. The names and their text form are defined here only; the log
// writers encode, the report decodes. Qt-free; any thread.
//
//   Varnholt.TimeRecord       "1", the format of this record
//   Varnholt.BootId           the boot id; absent when unknown
//   Varnholt.FirstRow         the log row of the file's first data row (1 for the first file)
//   Varnholt.Rows             data rows in the file
//   Varnholt.Complete         "1", or "0": the map's bound was reached, its times are not to be
//   trusted Varnholt.FramePeriod_ms   McuData only: the file's boot-clock span over the frames its
//                             counter says passed; decimal text
//   Varnholt.TimeMap.1, .2 .. the anchors as "row,wall_ms,boot_ms" separated by single spaces,
//                             first and last row of the file included (boot_ms -1 unknown)
//   Varnholt.RowDigest        16 lower-case hex digits: RowDigest over the file's data rows, so
//                             that a file is known by what it holds; absent in older files
// The one description of this format: docs/file-formats.md, "The workbooks' time record".
#include "documentProperties.h"
#include "timeMap.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace common {

// How far the boot clock may seem to go back from one anchor to a later one: two anchors' own
// tolerance (timeMap.h), since an interpolated anchor may be that much late and the next that
// much early. Readers take such a step as no time passing.
constexpr std::int64_t bootSlack_ms = 2 * TimeMap::tolerance_ms;

struct TimeRecord {
    std::string bootId; // empty when unknown
    std::int64_t firstRow = 0;
    std::int64_t rows = 0;
    bool complete = false;
    std::optional<double> framePeriod_ms;
    std::vector<TimeAnchor> anchors; // rows firstRow .. firstRow + rows - 1, ends included
    std::string rowDigest;           // RowDigest::text(); empty when not recorded
};

// The digest of a file's data rows (64-bit FNV-1a over each value's 8 bytes, little-endian, in
// the order the log's writer gives them): the same rows give the same text, whoever writes them.
class RowDigest {
public:
    void add(std::int64_t value);
    void add(double value); // by its bits
    std::string text() const;

private:
    std::uint64_t hash_ = 14695981039346656037ull;
};

// A record that cannot be decoded: what is wrong, naming the property.
class TimeRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record of log rows firstRow .. firstRow + rows - 1 from the log's time map on boot
// `bootId` (left out when none of the rows has a boot time); complete when the map holds
// through the last of them. Throws std::invalid_argument
// when the map does not hold those rows.
TimeRecord timeRecordOf(const TimeMap& map, const std::string& bootId, std::int64_t firstRow,
                        std::int64_t rows);

// McuData: the frame period of a record's file, given the frames that the MCU's counter says
// passed between its first and last row; none when the boot times are unknown or no frame passed.
std::optional<double> framePeriod_ms(const TimeRecord& record, std::int64_t framesPassed);
// Frames from counter value `from` to `to`; the counter (frame word 0) counts modulo 32768.
std::int64_t counterFrames(std::int16_t from, std::int16_t to);

// The properties for a workbook file, every value within the workbook's limits.
workbook::DocumentProperties encodeTimeRecord(const TimeRecord& record);
// The record among a file's properties (others are ignored); nullopt when the file has none.
// Throws TimeRecordError when it is malformed or inconsistent.
std::optional<TimeRecord> decodeTimeRecord(const workbook::DocumentProperties& properties);

} // namespace common
