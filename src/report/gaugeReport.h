#pragma once
// The gauge accuracy report: how far the MCU's state-of-charge figures are from the truth that
// the source-measure unit's record gives. Pure C++ over plain structs (no Qt), so that the
// report program, the viewer and the tests run the same code.
//
// The reference: the SMU's current integrated into passed charge (each sample's current held
// until the next sample, the way the test steps set a level and then sample), "full" at the
// end of a charge and "empty" at the end of the discharge that follows it; the reference SOC
// is 100 % at full, 0 % at empty and linear in passed charge in between (and beyond).
//
// Time: both logs are put on one axis (seconds). Rows taken from journals carry wall-clock
// times and are aligned by them; rows from plain workbooks have none: the SmData rows sit at
// their nominal 1 s time stamps, the McuData rows at an MCU frame period (given; else the one
// at which the MCU's current matches the SMU's; else assumed 1 s), and the two logs' last rows
// are taken to be simultaneous, since a test's end closes the MCU link.
//
// Not thread-safe in itself; every function is reentrant.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace report {

// The report cannot be made from these logs; what() says why, in words for the operator.
class RefusedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One SMU sample. time_s: on the log's own axis (see SmLog::timeBase).
struct SmSample {
    double time_s;
    double vcell_mV;
    double icell_mA; // positive charges the cell
};

// The MCU's SOC figures: NomSOC, CusSOC, SmoothSOC of the frame.
enum class SocFigure { Normalized, Customized, Smooth };
constexpr int socFigureCount = 3;
// "NomSOC(%)", "CusSOC(%)", "SmoothSOC(%)".
const char* socFigureName(SocFigure figure);
// The frame values the figures and their full capacities come from.
int socFigureIndex(SocFigure figure);          // 6, 7, 8
int fullCapacityIndex(SocFigure figure);       // 10 (NomFuCap), 11 (CusFuCap), 11

// One MCU frame, as far as the report uses it.
struct McuSample {
    double time_s; // on the log's own axis (see McuLog::timeBase)
    double vcell_mV;
    double icell_mA;
    std::array<double, socFigureCount> soc_pct;         // by SocFigure
    std::array<double, socFigureCount> fullCapacity_mAh; // by SocFigure
};

// Where a log's times come from.
enum class TimeBase {
    WallClock, // seconds since the Unix epoch (journals)
    Nominal,   // SmData: the time stamps of column A; McuData: the row's sequence number
};

struct SmLog {
    TimeBase timeBase = TimeBase::Nominal;
    std::vector<SmSample> samples; // in the order taken, times ascending
    std::string source;            // what it was read from, for the text
};

struct McuLog {
    TimeBase timeBase = TimeBase::Nominal;
    std::vector<McuSample> samples;
    std::string source;
};

struct Options {
    // The MCU frame period for McuData rows without wall-clock times. Unset: the period at
    // which the MCU's current best matches the SMU's (estimated), or 1 s (assumed) when no
    // period matches them.
    std::optional<double> mcuPeriod_s;
    // A sample charges above this current and discharges below its negative; rests read
    // about -1 mA on an "off" channel, so they lie inside.
    double currentThreshold_mA = 5.0;
    // A charge counts as reaching full when its last charging sample reads at least this.
    double fullVoltage_mV = 4100.0;
    // A discharge counts as reaching empty when it reads this or less under load.
    double emptyVoltage_mV = 3300.0;
};

// The MCU's figures against the reference, over the rows from full to empty.
struct FigureResult {
    SocFigure figure;
    double maxAbsError_pp = 0;  // percentage points
    double maxAbsErrorAt_s = 0; // on the common axis
    double rmsError_pp = 0;
    double meanError_pp = 0;
    double errorAtFull_pp = 0;  // the MCU's figure at full minus 100
    double errorAtEmpty_pp = 0; // the MCU's figure at empty minus 0
    // The least-squares line figure = offset + gain * reference over full to empty.
    double fitOffset_pp = 0;
    double fitGain = 1;
    // The MCU's full capacity at empty (where the gauge has seen the whole discharge).
    double mcuFullCapacity_mAh = 0;
};

// One MCU row on the common axis: the reference at its time and the error of each figure.
struct ErrorPoint {
    double time_s;
    double referenceSoc_pct;
    std::array<double, socFigureCount> mcuSoc_pct;
    std::array<double, socFigureCount> error_pp;
};

struct Result {
    // How the logs were put on one axis, in words ("by the journals' wall-clock times", ...).
    std::string alignment;
    double mcuPeriod_s = 0;     // used for rows without wall-clock times; 0 when not used
    bool mcuPeriodAssumed = false;  // 1 s, for want of a better figure
    bool mcuPeriodEstimated = false; // from the currents
    // The common axis: seconds from the first SMU sample.
    double fullTime_s = 0;
    double emptyTime_s = 0;
    double fullVoltage_mV = 0;
    double emptyVoltage_mV = 0;
    std::size_t fullSample = 0; // index in SmLog::samples
    std::size_t emptySample = 0;
    double measuredCapacity_mAh = 0; // charge passed from full to empty
    double overlapStart_s = 0;
    double overlapEnd_s = 0;
    // Mean |MCU current - SMU current| from full to empty: a check of the alignment.
    double currentMismatch_mA = 0;
    std::array<FigureResult, socFigureCount> figures;
    // Every MCU row inside the SMU log's span, in time order.
    std::vector<ErrorPoint> errors;
    // The SMU's reference SOC per sample, on the common axis (for plots).
    std::vector<double> smTime_s;
    std::vector<double> referenceSoc_pct;
};

// Makes the report; throws RefusedError when the record holds no charge followed by a
// discharge to empty, or when the two logs do not overlap over that discharge.
Result analyze(const SmLog& sm, const McuLog& mcu, const Options& options = {});

// The text summary, lines ended by '\n'.
std::string summaryText(const Result& result, const SmLog& sm, const McuLog& mcu);
// The error over time as CSV: a header line, then one line per ErrorPoint.
void writeErrorCsv(const Result& result, std::ostream& out);

} // namespace report
