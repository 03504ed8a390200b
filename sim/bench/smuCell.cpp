#include "smuCell.h"

#include "smuSimulator.h"

namespace bench {

CellState cellStateOf(smusim::SmuSimulator& smu, double time_s) {
    const smusim::OperatingPoint p = smu.operatingPoint();
    CellState s;
    s.time_s = time_s;
    s.current_mA = p.current_A * 1000.0;
    s.voltage_mV = p.voltage_V * 1000.0;
    s.soc_pct = smu.cell().stateOfCharge_pct();
    s.capacity_mAh = smu.cell().parameters().capacity_mAh;
    return s;
}

} // namespace bench
