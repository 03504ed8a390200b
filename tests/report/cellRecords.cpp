#include "cellRecords.h"

#include "cellModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace reporttest {

PlanStep constantCurrent(double current_mA, double untilVoltage_mV, double limit_s) {
    PlanStep s;
    s.kind = PlanStep::Kind::ConstantCurrent;
    s.current_mA = current_mA;
    s.voltage_mV = untilVoltage_mV;
    s.time_s = limit_s;
    return s;
}

PlanStep constantVoltage(double voltage_mV, double limit_mA, double end_mA) {
    PlanStep s;
    s.kind = PlanStep::Kind::ConstantVoltage;
    s.current_mA = limit_mA;
    s.voltage_mV = voltage_mV;
    s.end_mA = end_mA;
    return s;
}

PlanStep rest(double time_s) {
    PlanStep s;
    s.time_s = time_s;
    return s;
}

PlanStep pulses(double current_mA, double on_s, double off_s, double untilVoltage_mV) {
    PlanStep s;
    s.kind = PlanStep::Kind::Pulses;
    s.current_mA = current_mA;
    s.time_s = on_s;
    s.off_s = off_s;
    s.voltage_mV = untilVoltage_mV;
    return s;
}

PlanStep full(PlanStep step) {
    step.full = true;
    return step;
}

PlanStep empty(PlanStep step) {
    step.empty = true;
    return step;
}

namespace {

// An output that is off still draws about 1 mA from the cell.
constexpr double offCurrent_mA = -1.0;
constexpr int substeps = 10;
constexpr double nominal_mAh = 3000;

// The simulated SMU's cell, its resistances scaled inversely with the capacity (a larger cell
// has more electrode area), its RC time constant kept; a 4350 mV cell's curve rises above 50 %
// to its higher top.
smusim::CellParameters parametersOf(const CellShape& c) {
    smusim::CellParameters p;
    const double scale = p.capacity_mAh / c.capacity_mAh * c.resistanceFactor;
    p.capacity_mAh = c.capacity_mAh;
    p.seriesResistance_ohm *= scale;
    p.rcResistance_ohm *= scale;
    p.rcCapacitance_F /= scale;
    if (c.chargeVoltage_mV > 4200) {
        p.ocvTable.erase(std::remove_if(p.ocvTable.begin(), p.ocvTable.end(), [](const auto& e) { return e.first > 50; }),
                         p.ocvTable.end());
        p.ocvTable.insert(p.ocvTable.end(), {{60, 3.88}, {70, 3.98}, {80, 4.08}, {90, 4.20}, {95, 4.27}, {100, 4.35},
                                             {104, 4.50}, {108, 4.70}});
    }
    return p;
}

double currentOf(const PlanStep& s, const smusim::CellModel& cell, double elapsed_s) {
    switch (s.kind) {
    case PlanStep::Kind::ConstantCurrent: return s.current_mA;
    case PlanStep::Kind::ConstantVoltage:
        return std::min(s.current_mA, cell.currentAt(s.voltage_mV / 1000) * 1000);
    case PlanStep::Kind::Rest: return offCurrent_mA;
    case PlanStep::Kind::Pulses:
        return std::fmod(elapsed_s, s.time_s + s.off_s) < s.time_s ? s.current_mA : offCurrent_mA;
    }
    return 0;
}

bool endsAt(const PlanStep& s, double v_mV, double i_mA, double elapsed_s) {
    const bool beyond = s.current_mA < 0 ? v_mV <= s.voltage_mV : v_mV >= s.voltage_mV;
    switch (s.kind) {
    case PlanStep::Kind::ConstantCurrent: return beyond || (s.time_s > 0 && elapsed_s + 1 >= s.time_s);
    case PlanStep::Kind::ConstantVoltage: return i_mA < s.end_mA;
    case PlanStep::Kind::Rest: return elapsed_s + 1 >= s.time_s;
    case PlanStep::Kind::Pulses: return i_mA != offCurrent_mA && beyond;
    }
    return true;
}

} // namespace

Record makeCellRecord(const CellShape& shape, const std::vector<PlanStep>& plan) {
    smusim::CellModel cell(parametersOf(shape), shape.startSoc_pct);
    Record r;
    std::vector<double> q_mAh; // passed charge at each second's sample
    double q = 0;
    long t = 0;
    std::vector<std::pair<double, double>> fulls, empties; // (time, passed charge)
    for (const PlanStep& step : plan) {
        const long start = t;
        for (bool ended = false; !ended; ++t) {
            const double elapsed = double(t - start);
            const double i = currentOf(step, cell, elapsed);
            const double v = cell.terminalVoltage(i / 1000) * 1000;
            r.sm.push_back({double(t), std::int64_t(t), v, i});
            q_mAh.push_back(q);
            ended = endsAt(step, v, i, elapsed);
            // The second until the next sample; a constant voltage's current follows the cell.
            for (int k = 0; k < substeps; ++k) {
                const double di = step.kind == PlanStep::Kind::ConstantVoltage ? currentOf(step, cell, elapsed) : i;
                cell.pass(di / 1000, 1.0 / substeps);
                q += di / substeps / 3600;
            }
            if (t > 2'000'000)
                throw std::logic_error("a plan step of the cell record never ends");
        }
        if (step.full)
            fulls.emplace_back(double(t), q);
        if (step.empty)
            empties.emplace_back(double(t), q);
    }
    r.sm.push_back({double(t), std::int64_t(t), cell.terminalVoltage(offCurrent_mA / 1000) * 1000, offCurrent_mA});
    q_mAh.push_back(q);
    // A full without an empty (a record that never empties the cell) is no cycle.
    for (std::size_t k = 0; k < fulls.size() && k < empties.size(); ++k)
        r.cycles.push_back({fulls[k].first, empties[k].first, fulls[k].second - empties[k].second});

    // The MCU's frames once a second from two minutes before the test, against the truth of
    // the cycle they lie in (the last one whose full has come).
    const long last = t;
    for (long n = 0, ft = -120; ft <= last; ++n, ++ft) {
        const std::size_t k = std::size_t(std::clamp<long>(ft, 0, last));
        double ref = 100;
        if (!r.cycles.empty()) {
            std::size_t c = 0;
            while (c + 1 < r.cycles.size() && r.cycles[c + 1].fullTime_s <= double(ft))
                ++c;
            const double qFull = fulls[c].second;
            ref = 100.0 - (qFull - q_mAh[k]) / r.cycles[c].capacity_mAh * 100.0;
        }
        McuTruth m{double(ft), {}};
        m.words[0] = std::int16_t(n & 0x7FFF);
        m.words[1] = std::int16_t(std::lround(r.sm[k].vcell_mV));
        m.words[2] = std::int16_t(std::lround(r.sm[k].icell_mA));
        m.words[6] = std::int16_t(std::lround((3.0 + ref) * 10));
        m.words[7] = std::int16_t(std::lround(0.95 * ref * 10));
        m.words[8] = std::int16_t(std::lround(ref * 10));
        m.words[10] = std::int16_t(std::lround(nominal_mAh));
        m.words[11] = std::int16_t(std::lround(nominal_mAh * 0.95));
        r.mcu.push_back(m);
    }
    return r;
}

} // namespace reporttest
