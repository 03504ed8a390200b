#include "recordPairs.h"

#include <algorithm>
#include <cmath>

namespace reporttest {

namespace {

constexpr double fine_s = 0.05;
constexpr double capacity_mAh = 3000;
constexpr double r_ohm = 0.05;

double ocv_mV(double soc) { return 3000.0 + 1200.0 * std::clamp(soc, -0.1, 1.1); }

enum class Phase { ConstantCurrent, ConstantVoltage, RestFull, Discharge, RestEmpty, Done };

// The cell on a one-second grid: current and voltage at each second, charge passed by then.
struct Truth {
    std::vector<double> i_mA, v_mV, q_mAh;
    std::vector<CycleTruth> cycles;
};

Truth simulate(const RecordShape& shape) {
    Truth out;
    Phase phase = Phase::ConstantCurrent;
    double soc = 0.2, q = 0, phaseStart = 0, current = 1500, qFull = 0, fullAt = 0;
    int done = 0;
    const double pulsePeriod_s = shape.pulseOn_s + shape.pulseOff_s;
    for (long second = 0; phase != Phase::Done && second < 1000000; ++second) {
        const double t = double(second);
        // Phases switch right before a sample, as the test steps do.
        const double v = ocv_mV(soc) + current * r_ohm;
        switch (phase) {
        case Phase::ConstantCurrent:
            current = 1500;
            if (v >= 4200) {
                phase = Phase::ConstantVoltage;
                phaseStart = t;
            }
            break;
        case Phase::ConstantVoltage:
            current = 1500 * std::exp(-(t - phaseStart) / 1200.0);
            if (current < shape.cvEnd_mA) {
                phase = Phase::RestFull;
                phaseStart = t;
                current = -1;
                qFull = q;
                fullAt = t;
            }
            break;
        case Phase::RestFull:
            if (t - phaseStart >= 600) {
                phase = Phase::Discharge;
                phaseStart = t;
                current = -1000;
            }
            break;
        case Phase::Discharge:
            if (pulsePeriod_s > 0)
                current = std::fmod(t - phaseStart, pulsePeriod_s) < shape.pulseOn_s ? -1000 : -1;
            if (v <= 3050) {
                phase = Phase::RestEmpty;
                phaseStart = t;
                current = -1;
                out.cycles.push_back({fullAt, t, qFull - q});
            }
            break;
        case Phase::RestEmpty:
            if (t - phaseStart >= 300) {
                ++done;
                phase = done >= shape.cycles ? Phase::Done : Phase::ConstantCurrent;
                current = 1500;
            }
            break;
        case Phase::Done: break;
        }
        if (phase == Phase::Done)
            break;
        out.i_mA.push_back(current);
        out.v_mV.push_back(ocv_mV(soc) + current * r_ohm);
        out.q_mAh.push_back(q);
        for (double dt = 0; dt < 1.0 - 1e-9; dt += fine_s) {
            const double i = phase == Phase::ConstantVoltage ? 1500 * std::exp(-(t + dt - phaseStart) / 1200.0)
                                                             : current;
            q += i * fine_s / 3600.0;
            soc += i * fine_s / 3600.0 / capacity_mAh;
        }
    }
    return out;
}

// The true reference of the cycle that holds t (or the nearest one), percent.
double referenceAt(const Truth& truth, double t) {
    const double pos = std::clamp(t, 0.0, double(truth.q_mAh.size() - 1));
    const std::size_t k = std::min(std::size_t(pos), truth.q_mAh.size() - 2);
    const double q = truth.q_mAh[k] + (pos - double(k)) * (truth.q_mAh[k + 1] - truth.q_mAh[k]);
    const CycleTruth* best = &truth.cycles.front();
    for (const CycleTruth& c : truth.cycles)
        if (t >= c.fullTime_s - 3000)
            best = &c;
    const double qFull = truth.q_mAh[std::size_t(best->fullTime_s)];
    const double qEmpty = qFull - best->capacity_mAh;
    return (q - qEmpty) / best->capacity_mAh * 100.0;
}

} // namespace

double Record::wall_s(double t) const {
    return wallOrigin_s + t + (shape.wallStepAt_s >= 0 && t >= shape.wallStepAt_s ? shape.wallStep_s : 0.0);
}

double Record::mcuWall_s(double t) const {
    if (!shape.mcuOtherPc)
        return wall_s(t);
    const double step = shape.mcuClockStepAt_s >= 0 && t >= shape.mcuClockStepAt_s ? shape.mcuClockStep_s : 0.0;
    return wallOrigin_s + t + shape.mcuClockOffset_s + shape.mcuClockDrift * t + step;
}

double Record::mcuBoot_s(double t) const {
    return shape.mcuOtherPc ? otherBootOrigin_s + t * (1 + shape.mcuClockDrift) : boot_s(t);
}

Record makeRecord(const RecordShape& shape) {
    const Truth truth = simulate(shape);
    Record r;
    r.shape = shape;
    r.cycles = truth.cycles;
    std::int64_t stamp = 0;
    for (std::size_t k = 0; k < truth.i_mA.size(); ++k) {
        const double t = double(k);
        if (shape.smLost.contains(t) || shape.suspend.contains(t))
            continue;
        r.sm.push_back({t, stamp++, truth.v_mV[k], truth.i_mA[k]});
    }
    const double end = double(truth.i_mA.size() - 1) - shape.mcuEndEarly_s;
    long n = 0;
    for (double t = shape.mcuStart_s; t <= end + 1e-9; t = shape.mcuStart_s + double(++n) * shape.mcuPeriod_s) {
        if (shape.mcuLost.contains(t) || shape.suspend.contains(t))
            continue;
        const double cellTime = t - shape.mcuCellLag_s;
        const std::size_t k = std::size_t(std::clamp(cellTime, 0.0, double(truth.i_mA.size() - 1)));
        const double ref = referenceAt(truth, cellTime);
        McuTruth m{t, {}};
        m.words[0] = std::int16_t(n & 0x7FFF);
        m.words[1] = std::int16_t(std::lround(truth.v_mV[k]));
        m.words[2] = std::int16_t(std::lround(truth.i_mA[k]));
        m.words[6] = std::int16_t(std::lround((shape.nomOffset_pp + ref) * 10));
        m.words[7] = std::int16_t(std::lround(shape.cusGain * ref * 10));
        m.words[8] = std::int16_t(std::lround(ref * 10));
        m.words[10] = std::int16_t(std::lround(capacity_mAh));
        m.words[11] = std::int16_t(std::lround(capacity_mAh * shape.cusGain));
        r.mcu.push_back(m);
    }
    // Link faults that keep every frame's time of arrival: a frame read twice, two frames read
    // in each other's place.
    const auto rowAt = [&r](double t) {
        const auto it = std::lower_bound(r.mcu.begin(), r.mcu.end(), t,
                                         [](const McuTruth& m, double at) { return m.t_s < at; });
        return std::size_t(std::min<std::ptrdiff_t>(it - r.mcu.begin(), std::ptrdiff_t(r.mcu.size()) - 2));
    };
    for (double t : shape.mcuSwapped) {
        const std::size_t k = rowAt(t);
        std::swap(r.mcu[k].words, r.mcu[k + 1].words);
    }
    for (double t : shape.mcuRepeated) {
        const std::size_t k = rowAt(t);
        r.mcu.insert(r.mcu.begin() + std::ptrdiff_t(k) + 1, r.mcu[k]);
    }
    return r;
}

report::SmLog smLogOf(const Record& r, report::TimeBase base) {
    report::SmLog log;
    log.timeBase = base;
    log.clockSource = "record";
    log.source = "record SmData";
    for (const SmTruth& s : r.sm)
        log.samples.push_back({base == report::TimeBase::Nominal ? double(s.stamp_s) : r.wall_s(s.t_s), s.vcell_mV,
                               s.icell_mA});
    return log;
}

report::McuLog mcuLogOf(const Record& r, report::TimeBase base) {
    report::McuLog log;
    log.timeBase = base;
    log.clockSource = "record";
    log.source = "record McuData";
    for (std::size_t k = 0; k < r.mcu.size(); ++k) {
        report::McuSample s{};
        const auto& w = r.mcu[k].words;
        s.time_s = base == report::TimeBase::Nominal ? double(k) : r.mcuWall_s(r.mcu[k].t_s);
        s.vcell_mV = w[1];
        s.icell_mA = w[2];
        s.counter = w[0];
        for (std::size_t f = 0; f < 3; ++f) {
            s.soc_pct[f] = w[6 + f] / 10.0;
            s.fullCapacity_mAh[f] = w[f == 0 ? 10 : 11];
        }
        log.samples.push_back(s);
    }
    return log;
}

} // namespace reporttest
