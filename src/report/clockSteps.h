#pragma once
// Forward steps of a wall clock (an NTP correction, a clock set by hand) told apart from rows
// that are missing. A McuData log shows how much time really passed between two rows by its
// own evidence: its boot clock, else its Counter (frames passed times the frame period). Where
// its wall clock moved on further than that, by more than a few frame periods, the clock
// stepped: the rows after the step are moved back by the step, and the step is named. An
// SmData log is set right the same way by its boot clock; without one, a gap in it that opens
// where the McuData log's wall clock stepped, and is as long, is that same clock's step.
// Backward steps are timeAxis.h's. Pure C++, reentrant.
#include "gaugeReport.h"

#include <string>
#include <vector>

namespace report {

// sm_s, mcu_s: the two logs' wall-clock times, each row's, as the axis takes them. Adds a note
// in words for each step set right.
void correctForwardSteps(const SmLog& sm, const McuLog& mcu, std::vector<double>& sm_s, std::vector<double>& mcu_s,
                         std::vector<std::string>& notes);

} // namespace report
