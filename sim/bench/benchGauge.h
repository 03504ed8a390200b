#pragma once
// The MCU simulator's gauge on the simulated bench: it reads the SMU simulator's cell from
// the shared file and puts that cell into each frame: voltage and current (positive charges,
// as the SMU reports it), their averages, and the SOC figures and capacities of a gauge whose
// SOC is off by a set error:
//
//   NomSOC    = offset + gain * true SOC   (not clamped to 0..100, so a report can read the
//                                           set error back over the whole range)
//   CusSOC    = NomSOC on the custom window AbsEmptySOC..AbsFullSOC of the frame
//   SmoothSOC = CusSOC in whole percents
//   NomFuCap  = capacity / gain             (the capacity a gain error implies)
//   CusFuCap  = NomFuCap over the custom window; NomRemCap, CusRemCap, CaliSOC follow.
//
// Owned by the simulator's sending thread.
#include "benchCell.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench {

struct SocError {
    double offset_pp = 0; // percentage points added
    double gain = 1;      // factor on the true SOC
};

class BenchGauge {
public:
    BenchGauge(std::string cellPath, SocError error);

    // Puts the bench cell into a frame's 32 words; false, the words as they were, while there
    // is no live bench cell. While the publisher is in the middle of an update the frame
    // carries the last whole state: falling back to the simulator's own cell for one frame
    // would put a SOC from another cell into the record.
    bool apply(std::vector<std::int16_t>& words);
    const SocError& error() const { return error_; }
    // Why the cell file was refused (CellReader::refusal); empty when it was not.
    const std::string& refusal() const { return reader_.refusal(); }

private:
    CellReader reader_;
    SocError error_;
    std::optional<CellState> last_;
    bool averaging_ = false;
    double avgVoltage_mV_ = 0;
    double avgCurrent_mA_ = 0;
};

} // namespace bench
