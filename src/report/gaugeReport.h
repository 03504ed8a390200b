#pragma once
// The gauge accuracy report: how far the MCU's state-of-charge figures are from the truth that
// the source-measure unit's record gives. Pure C++ over plain structs (no Qt), so that the
// report program, the viewer and the tests run the same code.
//
// The reference: the SMU's current integrated into passed charge (each sample's current held
// until the next sample, the way the test steps set a level and then sample), "full" at the
// end of a charge and "empty" at the end of the discharge that follows it; per cycle, the
// reference SOC is 100 % at full, 0 % at empty and linear in passed charge in between.
//
// Time (timeAxis.h): both logs are put on one axis. Logs from one boot are aligned by the boot
// clock, others by the wall clock (small steps of it corrected); a log without a clock (a
// workbook without its time record) is aligned by matching the two currents' steps.
//
// Nothing is printed that did not pass the quality gate (qualityGate.h): the two currents agree
// after alignment, full and empty sit away from gaps, the McuData log covers each compared
// discharge without a gap. Not thread-safe in itself; every function is reentrant.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace report {

struct Result;

// The report cannot be made from these logs; what() says why, in words for the operator.
// partial(): what was found before the refusal (the alignment, the cycles and their checks),
// when the logs got that far; null otherwise.
class RefusedError : public std::runtime_error {
public:
    explicit RefusedError(const std::string& reason, std::shared_ptr<const Result> partial = nullptr);
    const Result* partial() const { return partial_.get(); }

private:
    std::shared_ptr<const Result> partial_;
};

// One SMU sample. time_s: on the log's own clock (see TimeBase).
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
int socFigureIndex(SocFigure figure);    // 6, 7, 8
int fullCapacityIndex(SocFigure figure); // 10 (NomFuCap), 11 (CusFuCap), 11

// The MCU's Counter (value 0) counts frames modulo this.
constexpr int mcuCounterModulus = 32768;

// One MCU frame, as far as the report uses it.
struct McuSample {
    double time_s; // on the log's own clock (see TimeBase)
    double vcell_mV;
    double icell_mA;
    std::array<double, socFigureCount> soc_pct;          // by SocFigure
    std::array<double, socFigureCount> fullCapacity_mAh; // by SocFigure
    int counter = -1;                                    // the frame's Counter; -1 unknown
};

// What a log's times are.
enum class TimeBase {
    BootClock, // seconds on the boot clock (CLOCK_BOOTTIME) of the boot named by bootId
    WallClock, // seconds since the Unix epoch
    Nominal,   // SmData: the time stamps of column A; McuData: the row's sequence number
};
const char* timeBaseName(TimeBase base);

struct SmLog {
    TimeBase timeBase = TimeBase::Nominal;
    std::string bootId;              // BootClock only
    std::vector<SmSample> samples;   // in the order taken
    std::vector<double> wallClock_s; // BootClock logs: each sample's wall clock, when known
    std::string clockSource;         // where the times come from ("journal", ...), or why there is no clock
    std::string source;              // what it was read from, for the text
};

struct McuLog {
    TimeBase timeBase = TimeBase::Nominal;
    std::string bootId;
    std::vector<McuSample> samples;
    std::vector<double> wallClock_s;
    std::string clockSource;
    std::string source;
    // The frame period measured while logging (a workbook's time record); 0 unknown.
    double measuredPeriod_s = 0;
};

struct Options {
    // The MCU frame period for McuData rows without a clock. Unset: found by matching the two
    // currents' steps.
    std::optional<double> mcuPeriod_s;
    // A sample charges above this current and discharges below its negative; rests read
    // about -1 mA on an "off" channel, so they lie inside.
    double currentThreshold_mA = 5.0;
    // A charge ends in full when its last charging sample reads at least this, held while the
    // current tapered to the termination current: this one, or unset the default below.
    double fullVoltage_mV = 4100.0;
    std::optional<double> fullCurrent_mA = std::nullopt;
    // A discharge ends in empty when it reads this or less under load and the cell then rests
    // at emptyOcv_mV or less: a lithium-ion cell's open-circuit voltage at a few per cent.
    double emptyVoltage_mV = 3300.0;
    double emptyOcv_mV = 3450.0;
};

// The termination current by default: a tenth of the charge's highest current (0.05 C after the
// datasheets' standard 0.5 C charge), or C/15 of the record's capacity where that is more (a
// top-up that began at constant voltage never ran at its constant current; the shipped plans
// end at C/20 and C/50, and a cell measures a few per cent below its nominal capacity). Either
// way the current must have fallen to half its highest: a charge that stops in constant
// current is no full.
constexpr double fullTaperShare = 0.1;
constexpr double fullCapacityShare_per_h = 1.0 / 15;
constexpr double fullFallShare = 0.5;

// The MCU's figures against the reference, over the rows from full to empty of one cycle.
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

// One check of the quality gate, with the figure it measured and the limit it held it to.
struct GateCheck {
    std::string name; // "current agreement", "SmData gaps", "McuData coverage", ...
    bool passed = false;
    // False when the record holds nothing this check could judge: it then holds nothing back,
    // and is said to be "not checked", never "passed".
    bool checked = true;
    double measured = 0;
    double limit = 0;
    std::string unit;
    std::string text; // what was found, in words; for a failed check, also what would answer it
};

// One full-to-empty discharge of the record.
struct Cycle {
    int number = 0; // 1, 2, ... in the order of the record
    double fullTime_s = 0;  // on the common axis
    double emptyTime_s = 0;
    double fullVoltage_mV = 0;
    double emptyVoltage_mV = 0;
    // The current where charging stopped and the termination current it tapered to.
    double fullCurrent_mA = 0;
    double fullCurrentLimit_mA = 0;
    // The voltage the cell rested at after empty (or in the last rest before it); NaN: no rest.
    double emptyRestVoltage_mV = 0;
    std::size_t fullSample = 0; // index in SmLog::samples
    std::size_t emptySample = 0;
    double measuredCapacity_mAh = 0; // charge passed from full to empty
    // The McuData log covers full to empty; only such cycles are judged by the gate.
    bool covered = false;
    // Covered and every gate check passed: only then do the figures below mean anything.
    bool reported = false;
    std::vector<GateCheck> checks;
    // Mean |MCU current - SMU current| from full to empty, and the mean |SMU current| there.
    double currentMismatch_mA = 0;
    double meanCurrent_mA = 0;
    std::array<FigureResult, socFigureCount> figures{};
    // The MCU rows from full to empty.
    std::vector<ErrorPoint> errors;
    // The reference SOC of each SMU sample from full to empty (indices fullSample..emptySample).
    std::vector<double> referenceSoc_pct;
    // Why the cycle has no figures, when it has none.
    std::string refusal;
};

enum class AxisMethod : int; // timeAxis.h

// How the logs were put on one axis.
struct Alignment {
    AxisMethod axis{};
    std::string method; // "boot clock", "wall clock", "current steps", "common end"
    std::string text;   // in words, for the summary
    // McuData rows without a clock: frame period and where frame 0 lies, on the common axis.
    double mcuPeriod_s = 0;
    bool mcuPeriodGiven = false;
    bool mcuPeriodEstimated = false;
    // Steps of the current matched to find the alignment, when it was estimated.
    int matchedSteps = 0;
    // Lost frames placed from the McuData Counter column.
    std::int64_t lostFrames = 0;
    // Corrections made to a wall clock that stepped back, in words.
    std::vector<std::string> clockSteps;
    // Wall clocks of two PCs or boots, set by the current: the McuData log's clock minus the
    // SmData log's at its first McuData row, and how fast the McuData log's clock runs against
    // the other (ppm, negative when it loses time; found over several stretches only).
    bool clockSearched = false;
    double clockOffset_s = 0;
    double clockDrift_ppm = 0;
    bool clockDriftFound = false;
};

struct Result {
    Alignment alignment;
    // The common axis: seconds from the first SMU sample.
    std::vector<double> smTime_s;
    std::vector<double> mcuTime_s; // each McuData row on the common axis
    double overlapStart_s = 0;
    double overlapEnd_s = 0;
    // Every full-to-empty discharge found, covered by the McuData log or not.
    std::vector<Cycle> cycles;
    // Why each other discharge of the record is not one: a charge that is not full, an end that
    // is not empty.
    std::vector<std::string> notCycles;
    // The cycles with figures (reported), pointers into cycles.
    std::vector<const Cycle*> reported() const;
};

// Makes the report. Throws RefusedError when the record holds no full-to-empty discharge, the
// logs cannot be aligned, or no discharge the McuData log covers passes the quality gate; the
// text then names the failed check and what would make the record answerable.
Result analyze(const SmLog& sm, const McuLog& mcu, const Options& options = {});

// The text summary, lines ended by '\n'.
std::string summaryText(const Result& result, const SmLog& sm, const McuLog& mcu);
// The error over time as CSV: a header line, then one line per ErrorPoint of each reported cycle.
void writeErrorCsv(const Result& result, std::ostream& out);
// Every figure of the text as one JSON object (fields in docs/file-formats.md).
void writeJson(const Result& result, const SmLog& sm, const McuLog& mcu, std::ostream& out);
// A refusal as the same JSON object: the reason, and what was found before it (partial, from
// RefusedError::partial(); may be null), without figures.
void writeRefusalJson(const std::string& reason, const Result* partial, std::ostream& out);

} // namespace report
