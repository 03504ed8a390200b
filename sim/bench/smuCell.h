#pragma once
// The SMU simulator's side of the bench: the state of the cell on its channel, as the shared
// file carries it.
#include "benchCell.h"

namespace smusim {
class SmuSimulator;
}

namespace bench {

// The channel's operating point on the cell and the cell's true SOC, at the simulator's
// `time_s` (the time of the command it handled last).
CellState cellStateOf(smusim::SmuSimulator& smu, double time_s);

} // namespace bench
