#pragma once
// What the viewer shows: the SMU's samples and the MCU's frames on one wall-clock time line
// (ms since the Unix epoch, as doubles), the test steps begun so far and the test's end.
// Filled by the journal follower while a test runs, or from finished workbooks. Qt-free;
// owned and used by the GUI thread only.
#include "mcuFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

enum class Source { Sm, Mcu };
enum class Quantity { Voltage_mV, Current_mA, Soc_percent };

struct SeriesInfo {
    const char* name;
    Source source;
    Quantity quantity;
};

// The series, by index.
enum Series { SmVoltage, SmCurrent, McuVoltage, McuCurrent, McuNomSoc, McuCusSoc, McuSmoothSoc };
constexpr int seriesCount = 7;
extern const std::array<SeriesInfo, seriesCount> seriesInfos;

// The frame values the MCU series take: VCELL, ICELL and the normalized, customized and
// smooth SOC figures (tenths of a percent on the link).
constexpr std::array<std::size_t, 5> mcuSeriesWords = {mcu::word::vcell, mcu::word::icell, mcu::word::nomSoc,
                                                       mcu::word::cusSoc, mcu::word::smoothSoc};

struct StepInfo {
    double start_ms = 0;
    int testCase = 0; // 1..4, as the test-case list numbers them; 0 a plan
    int step = 0;     // 1-based within the case
    std::string description;
};

struct TestEndInfo {
    double time_ms = 0;
    std::string how; // finished, ended or failed
};

// The test-case list's text for a case number 1..4; "" for any other.
const char* testCaseName(int testCase);

class Recording {
public:
    // Drops everything of one source (a new journal or workbook takes its place).
    void clear(Source source);

    void addSmSample(double time_ms, double vcell_mV, double icell_mA);
    // One frame's words, unscaled; the SOC figures are divided by 10 here.
    void addMcuFrame(double time_ms, const std::array<std::int16_t, 32>& words);
    // The five MCU series' values, already scaled (as a workbook holds them).
    void addMcuValues(double time_ms, const std::array<double, 5>& values);
    void addStep(StepInfo step);
    void setEnd(TestEndInfo end) { end_ = std::move(end); }
    void reserve(Source source, std::size_t rows);
    // Moves a source's times, for logs without wall-clock times that are aligned afterwards.
    void shiftTimes(Source source, double delta_ms);

    const std::vector<double>& times(Source source) const {
        return source == Source::Sm ? smTimes_ : mcuTimes_;
    }
    const std::vector<double>& values(int series) const { return values_[std::size_t(series)]; }
    // Changes whenever a source's rows are dropped, so that what is derived from them (the
    // chart's block extremes) is known to be stale.
    std::uint64_t generation(Source source) const {
        return source == Source::Sm ? smGeneration_ : mcuGeneration_;
    }
    std::size_t rowCount(Source source) const { return times(source).size(); }
    bool empty() const { return smTimes_.empty() && mcuTimes_.empty(); }
    // Earliest and latest time of any row; false when there is none.
    bool timeRange(double* first_ms, double* last_ms) const;

    const std::vector<StepInfo>& steps() const { return steps_; }
    const std::optional<TestEndInfo>& end() const { return end_; }

    // Where a source's rows come from ("journal ...", "workbook ..."), for the window.
    void setOrigin(Source source, std::string text);
    const std::string& origin(Source source) const {
        return source == Source::Sm ? smOrigin_ : mcuOrigin_;
    }

    // The test's progress as far as the SmData rows tell it.
    struct Progress {
        const StepInfo* step = nullptr; // the running (or last) step; null before any
        double stepElapsed_s = 0;       // from the step's start to the latest SmData time
        double testElapsed_s = 0;       // from the test's start to the latest SmData time
        std::size_t samples = 0;
    };
    Progress progress() const;

private:
    std::vector<double> smTimes_;
    std::vector<double> mcuTimes_;
    std::array<std::vector<double>, seriesCount> values_;
    std::vector<StepInfo> steps_;
    std::optional<TestEndInfo> end_;
    std::string smOrigin_;
    std::string mcuOrigin_;
    std::uint64_t smGeneration_ = 0;
    std::uint64_t mcuGeneration_ = 0;
};

} // namespace viewer
