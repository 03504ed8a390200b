#pragma once
// The gauge's SOC error while a test runs, by the report's own rules (socReference.h,
// timeAxis.h, heldIntegral.h): from the end of a charge (full) on, each MCU row's NomSOC,
// CusSOC and SmoothSOC against the reference from the SMU's passed charge. The reference falls
// from 100 % at full by the capacity measured from full to empty once the discharge's empty is
// seen (a charge after it, or the test's end), as the report takes it; until then by the
// capacity an earlier discharge measured, or the nominal capacity when none has.
//
// Incremental: update() looks only at the rows the journals gained (a poll's worth), unless a
// discharge's capacity changed (its points are then made again once) or the logs must be
// aligned as a whole (no shared clock, a wall clock that stepped back). Qt-free; GUI thread.
#include "gaugeReport.h"
#include "socReference.h"
#include "testLogs.h"
#include "timeAxis.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace viewer {

// One discharge's points: the report's ErrorPoints, as columns.
struct ErrorCycle {
    enum class Capacity { Measured, Earlier, Nominal };
    int number = 0;                 // as the report numbers the record's discharges
    std::size_t fullSample = 0;     // in the SmData rows taken
    std::optional<std::size_t> emptySample;
    double capacity_mAh = 0;        // the reference's
    Capacity capacityFrom = Capacity::Nominal;
    int capacityCycle = 0;          // whose measured capacity it is (Measured, Earlier)
    std::vector<double> time_ms;    // each MCU row where the chart draws it (testLogs.h)
    std::vector<double> time_s;     // the same rows on the report's axis
    std::vector<double> reference_pct;
    std::array<std::vector<double>, report::socFigureCount> error_pp; // by SocFigure
    std::size_t nextRow = 0;        // the MCU row taken up next
    std::size_t bracket = 0;        // the SMU sample at or before it
};

class ErrorTrack {
public:
    explicit ErrorTrack(double nominalCapacity_mAh);

    // The capacity of the reference until an empty is seen; every point is made again.
    void setNominalCapacity(double capacity_mAh);
    double nominalCapacity() const { return nominal_mAh_; }

    // Takes what the test's journals hold now (either may be null). McuData rows count from
    // mcuFrom_ms on (the test's start). Journals that started over, or another start, begin anew.
    void update(const JournalContents* sm, const JournalContents* mcu, double mcuFrom_ms = -INFINITY);
    void clear();

    const std::vector<ErrorCycle>& cycles() const { return cycles_; }
    // Changes whenever points were dropped or made again (not when they were only appended).
    std::uint64_t generation() const { return generation_; }
    std::size_t pointCount() const;
    // "reference from measured capacity 3068 mAh, cycle 1", ... of the latest discharge; why
    // there is none yet, or why the logs cannot be aligned.
    std::string label() const;
    // The error of each figure at a wall-clock time, linear between the points around it;
    // none outside a discharge's points.
    std::optional<std::array<double, report::socFigureCount>> errorAt(double time_ms) const;

private:
    void restart();
    void take(const JournalContents* sm, const JournalContents* mcu);
    bool placeNew();
    void alignWhole();
    void extendCharge();
    void deriveCycles();
    void extend(ErrorCycle& c) const;

    double nominal_mAh_;
    report::Options options_;
    // The journals taken, to tell a new one: their stems and the rows taken of each.
    std::string smStem_, mcuStem_;
    const JournalContents* smSeen_ = nullptr;
    const JournalContents* mcuSeen_ = nullptr;
    std::size_t smRows_ = 0, mcuRows_ = 0;
    double mcuFrom_ms_ = -INFINITY;
    bool ended_ = false;

    report::SmLog sm_;
    report::McuLog mcu_;
    std::vector<double> mcuDrawn_ms_; // each of mcu_'s samples on the chart's time line
    JournalClock drawnClock_;
    std::optional<report::AxisMethod> method_;
    bool whole_ = false; // the logs are aligned as a whole on every change
    std::string refusal_;
    std::vector<double> smT_, mcuT_; // the report's axis
    std::vector<double> q_;          // passed charge, mAh
    report::DischargeScan scan_;
    std::vector<ErrorCycle> cycles_;
    std::uint64_t generation_ = 0;
};

} // namespace viewer
