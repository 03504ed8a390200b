#pragma once
// Two logs on the wall clocks of two PCs, or of two boots of one: the clocks may stand minutes
// apart and, over days, drift apart, so the wall clocks are only a first guess. The currents
// say where the MCU's rows belong: searched up to maxClockOffset_s either way, stretch by
// stretch of the record, the offset at which the MCU's current agrees with the SMU's where the
// current changes (its steps, a pulse train, the start of a CV taper); over several stretches,
// a drift too; then set finely on the matched steps of the current. A stretch counts only when
// its best offset stands clear of every other; none clear, or stretches that disagree, refuse.
// Pure C++, reentrant.
#include <optional>
#include <string>
#include <vector>

namespace report {

constexpr double maxClockOffset_s = 300.0;
// The largest drift of one PC's clock against another's that is taken as a clock's (1e-6: ppm).
constexpr double maxClockDrift = 1e-3;

// An McuData row at u on its own clock lies at at(u) on the SmData log's clock.
struct ClockLine {
    double offset_s = 0; // at reference_s
    double drift = 0;    // seconds per second
    double reference_s = 0;
    double at(double u) const { return u + offset_s + drift * (u - reference_s); }
};

struct ClockFit {
    ClockLine line;      // reference_s: the first McuData row
    bool driftFound = false;
    int stretches = 0;   // stretches whose offset stood clear
    int steps = 0;       // steps of the current that set it finely
    // Mean |MCU current - SMU current| where the current changes, at the best offset of the
    // clearest stretch and at its best rival (a few seconds or more from it), and how far apart
    // those two offsets lie.
    double agreement_mA = 0;
    double rival_mA = 0;
    double rivalApart_s = 0;
};

struct ClockSearchInput {
    const std::vector<double>& smTime_s; // ascending
    const std::vector<double>& smCurrent_mA;
    const std::vector<double>& mcuTime_s; // ascending
    const std::vector<double>& mcuCurrent_mA;
    double stepThreshold_mA;
};

// The fit, or none, with *why naming what was missing or the offsets that fit alike.
std::optional<ClockFit> searchClock(const ClockSearchInput& in, std::string* why);

} // namespace report
