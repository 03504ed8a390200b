#include "syntheticBench.h"

#include <algorithm>
#include <cmath>

namespace reporttest {

namespace {

constexpr double fine_s = 0.05;

struct Truth {
    std::vector<double> t, q_mAh, i_mA, v_mV;
};

double ocv_mV(double soc) { return 3000.0 + 1200.0 * std::clamp(soc, -0.1, 1.1); }

} // namespace

Synthetic makeSynthetic(const BenchShape& shape, const GaugeError& error) {
    // Phases in whole seconds, switched right before a sample as the test steps do.
    enum class Phase { ConstantCurrent, ConstantVoltage, RestFull, Discharge, RestEmpty, Done };
    Phase phase = Phase::ConstantCurrent;
    double soc = shape.startSoc;
    double q = 0, phaseStart = 0, current = 1500;
    Truth truth;
    Synthetic out;
    double qFull = 0, qEmpty = 0;
    const double r_ohm = 0.05;
    for (long second = 0; phase != Phase::Done && second < 200000; ++second) {
        const double t = double(second);
        // The phase rules look at the state at the sample, as a step's end rule does.
        const double v = ocv_mV(soc) + current * r_ohm;
        switch (phase) {
        case Phase::ConstantCurrent:
            if (v >= 4200) {
                phase = Phase::ConstantVoltage;
                phaseStart = t;
            }
            break;
        case Phase::ConstantVoltage:
            current = 1500 * std::exp(-(t - phaseStart) / 1200.0);
            if (current < 100) {
                phase = Phase::RestFull;
                phaseStart = t;
                current = -1;
                qFull = q;
                out.fullTime_s = t;
            }
            break;
        case Phase::RestFull:
            if (t - phaseStart >= 600) {
                if (!shape.discharge) {
                    phase = Phase::Done;
                    break;
                }
                phase = Phase::Discharge;
                current = -1000;
            }
            break;
        case Phase::Discharge:
            if (v <= 3050) {
                phase = Phase::RestEmpty;
                phaseStart = t;
                current = -1;
                qEmpty = q;
                out.emptyTime_s = t;
            }
            break;
        case Phase::RestEmpty:
            if (t - phaseStart >= 300)
                phase = Phase::Done;
            break;
        case Phase::Done: break;
        }
        if (phase == Phase::Done)
            break;
        truth.t.push_back(t);
        truth.q_mAh.push_back(q);
        truth.i_mA.push_back(current);
        truth.v_mV.push_back(ocv_mV(soc) + current * r_ohm);
        // The second until the next sample, on a fine grid; the CV current keeps tapering.
        for (double dt = 0; dt < 1.0 - 1e-9; dt += fine_s) {
            const double i = phase == Phase::ConstantVoltage ? 1500 * std::exp(-(t + dt - phaseStart) / 1200.0)
                                                             : current;
            q += i * fine_s / 3600.0;
            soc += i * fine_s / 3600.0 / shape.capacity_mAh;
        }
    }
    if (!shape.discharge)
        qEmpty = qFull - shape.capacity_mAh; // only for the MCU's figures; no empty exists
    out.capacity_mAh = qFull - qEmpty;

    const double origin = shape.wallClock ? shape.wallClockOrigin_s : 0.0;
    out.sm.timeBase = shape.wallClock ? report::TimeBase::WallClock : report::TimeBase::Nominal;
    out.sm.source = "synthetic SmData";
    for (std::size_t k = 0; k < truth.t.size(); ++k)
        out.sm.samples.push_back({origin + truth.t[k], truth.v_mV[k], truth.i_mA[k]});

    // The MCU's frames: the true reference at its own times, with the set error.
    out.mcu.timeBase = out.sm.timeBase;
    out.mcu.source = "synthetic McuData";
    const double end = std::min(shape.mcuEnd_s, truth.t.back());
    const long frames = long(std::floor((end - shape.mcuStart_s) / shape.mcuPeriod_s)) + 1;
    const double first = end - double(frames - 1) * shape.mcuPeriod_s; // the last frame at `end`
    for (long n = 0; n < frames; ++n) {
        const double t = first + double(n) * shape.mcuPeriod_s;
        // The true charge at t, linear between the seconds.
        const double pos = std::clamp(t, 0.0, truth.t.back());
        const std::size_t k = std::min(std::size_t(pos), truth.t.size() - 2);
        const double qt = truth.q_mAh[k] + (pos - double(k)) * (truth.q_mAh[k + 1] - truth.q_mAh[k]);
        const double ref = (qt - qEmpty) / (qFull - qEmpty) * 100.0;
        double soc_pct = error.offset_pp + error.gain * ref;
        if (error.jumpAt_s >= 0 && t >= error.jumpAt_s)
            soc_pct += error.jump_pp;
        report::McuSample s{};
        s.time_s = shape.wallClock ? origin + t : double(n); // workbooks: the sequence number
        s.counter = int(n % report::mcuCounterModulus);
        s.icell_mA = std::round(truth.i_mA[std::size_t(pos)]);
        s.vcell_mV = std::round(truth.v_mV[std::size_t(pos)]);
        s.soc_pct = {soc_pct, soc_pct + 1.0, std::round(soc_pct)};
        s.fullCapacity_mAh = {std::round(shape.capacity_mAh / error.gain), 2900, 2900};
        out.mcu.samples.push_back(s);
    }
    return out;
}

} // namespace reporttest
