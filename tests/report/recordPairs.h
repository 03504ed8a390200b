#pragma once
// A physical bench record with a known gauge error and a chosen defect, as a lab's week
// produces them: the MCU link opened late or closed early, frames or samples lost, a suspended
// PC, a wall clock stepped by NTP, several cycles. The cell is simulated on a fine grid; the
// SMU samples it once a second, the MCU at its own frame period with its Counter; each row
// keeps its true time, from which both clocks (wall, boot) are made.
#include "gaugeReport.h"

#include <array>
#include <cstdint>
#include <vector>

namespace reporttest {

struct Interval {
    double from_s = 0, to_s = 0; // on the true time line, seconds from the first SMU sample
    bool contains(double t) const { return t >= from_s && t < to_s; }
    bool empty() const { return !(to_s > from_s); }
};

struct RecordShape {
    int cycles = 1;              // charge, rest, discharge to empty, rest; repeated
    double mcuPeriod_s = 1.0;
    double mcuStart_s = -119.6;  // the MCU link opens (true time); its frames fall between samples
    double mcuEndEarly_s = 0;    // it closes this long before the SMU's last sample (< 0: after it)
    double nomOffset_pp = 3.0;   // NomSOC = offset + reference
    double cusGain = 0.95;       // CusSOC = gain x reference
    Interval mcuLost;            // frames lost on the link
    Interval smLost;             // samples not taken (the PC busy)
    Interval suspend;            // the PC asleep: neither log takes a row; the cell goes on
    double wallStepAt_s = -1;    // the wall clock steps by wallStep_s here (< 0: never)
    double wallStep_s = 0;
    std::vector<double> mcuRepeated; // the frame sent at each of these times comes twice
    std::vector<double> mcuSwapped;  // the frame sent at each of these times swaps with the next
    // The MCU logged on a second PC: its clocks (wall, and boot of another boot) read the true
    // time plus mcuClockOffset_s plus mcuClockDrift x the true time.
    bool mcuOtherPc = false;
    double mcuClockOffset_s = 0;
    double mcuClockDrift = 0;
    double mcuClockStepAt_s = -1; // that PC's wall clock steps by mcuClockStep_s here (< 0: never)
    double mcuClockStep_s = 0;
    // The MCU's gauge on a twin cell that runs the same plan this much later (a twin bench).
    double mcuCellLag_s = 0;
    double cvEnd_mA = 100;       // the constant-voltage phase ends below this current
    // The discharge in pulses of pulseOn_s with pulseOff_s of rest between (0: steady).
    double pulseOn_s = 0, pulseOff_s = 0;
};

struct SmTruth {
    double t_s; // true time
    std::int64_t stamp_s; // the SmData time stamp: counts the log's samples
    double vcell_mV, icell_mA;
};

struct McuTruth {
    double t_s;
    std::array<std::int16_t, 32> words;
};

struct CycleTruth {
    double fullTime_s, emptyTime_s, capacity_mAh;
};

struct Record {
    std::vector<SmTruth> sm;
    std::vector<McuTruth> mcu;
    std::vector<CycleTruth> cycles;
    RecordShape shape;
    // The clocks of a row taken at true time t.
    static constexpr double wallOrigin_s = 1.8e9;
    static constexpr double bootOrigin_s = 5000.0;
    double wall_s(double t) const;
    double boot_s(double t) const { return bootOrigin_s + t; }
    // The clocks of the PC the MCU logged on.
    static constexpr double otherBootOrigin_s = 71000.0;
    double mcuWall_s(double t) const;
    double mcuBoot_s(double t) const;
};

Record makeRecord(const RecordShape& shape);

// The same record as the report takes it in memory, on a wall clock (as a version 1 journal
// gives it) or without a clock (as a workbook without its time record gives it).
report::SmLog smLogOf(const Record& r, report::TimeBase base);
report::McuLog mcuLogOf(const Record& r, report::TimeBase base);

} // namespace reporttest

namespace reporttest {

// The record through the program's own writers, into `folder`: its journals (version 2, both
// clocks) or its workbooks (the logs' own save, parts and time record included). Return the
// SmData and the McuData path to give the report.
std::pair<std::string, std::string> writeJournals(const Record& r, const std::string& folder);
std::pair<std::string, std::string> writeWorkbooks(const Record& r, const std::string& folder);
// As workbooks written before time records existed: the same sheets, no clock.
std::pair<std::string, std::string> writeBareWorkbooks(const Record& r, const std::string& folder);

} // namespace reporttest
