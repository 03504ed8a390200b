// The extraction against physics: a pulse log generated from the simulated instrument's cell
// model gives back the model's open-circuit voltages and its series plus RC resistance.
#include "cellModel.h"
#include "paramExtraction.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct PulseLog {
    conversion::LogReadings log;
    // The model's open-circuit voltage (V) at the last sample of each rest, in order.
    std::vector<double> restEndOcv_V;
};

// One sample a second, as the bench logs it: mV and mA to one decimal, the off mode's -1 mA
// in the rests.
PulseLog generate(const std::vector<double>& pulses_mA, int pulse_s, int rest_s) {
    smusim::CellModel cell({}, 98.0);
    PulseLog out;
    auto run = [&](double current_mA, int seconds) {
        for (int k = 0; k < seconds; ++k) {
            const double v_mV = cell.terminalVoltage(current_mA / 1000.0) * 1000.0;
            out.log.vcell_mV.push_back(std::round(v_mV * 10.0) / 10.0);
            out.log.icell_mA.push_back(current_mA);
            cell.pass(current_mA / 1000.0, 1.0);
        }
    };
    run(-1.0, rest_s);
    out.restEndOcv_V.push_back(cell.openCircuitVoltage());
    for (const double pulse : pulses_mA) {
        run(pulse, pulse_s);
        run(-1.0, rest_s);
        out.restEndOcv_V.push_back(cell.openCircuitVoltage());
    }
    return out;
}

} // namespace

TEST(CellPhysics, PulseLogOfTheModelCellGivesItsOcvAndResistance) {
    std::vector<double> pulses(12, -1240.0);
    pulses.insert(pulses.end(), 6, 1240.0);
    const PulseLog p = generate(pulses, 600, 900);
    const conversion::Extraction ex = conversion::extractCircuitParams(p.log);
    ASSERT_EQ(ex.outcome, conversion::ExtractionOutcome::Analysed);
    EXPECT_FALSE(ex.endedEarly);
    ASSERT_EQ(ex.outPutData.size(), pulses.size() + 1);

    const smusim::CellParameters model;
    const double resistance = model.seriesResistance_ohm + model.rcResistance_ohm;
    for (std::size_t j = 0; j < ex.outPutData.size(); ++j) {
        const conversion::ResultRow& row = ex.outPutData[j];
        // Row 0 is the sample before the first pulse; row j the end of the rest after pulse j.
        EXPECT_NEAR(row.ocv.value(), p.restEndOcv_V[j], 0.005) << j;
        if (j == 0)
            continue;
        EXPECT_NEAR(row.sumRes.value(), resistance, 0.1 * resistance) << j;
    }
}
