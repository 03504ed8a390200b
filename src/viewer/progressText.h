#pragma once
// The texts of the viewer's progress panel, Qt-free so that they are tested on their own.
#include "recording.h"

#include <string>

namespace viewer {

// Whole seconds as "hh:mm:ss", with "N d " before them from a day on; "-" when negative.
std::string durationText(double seconds);
// "2: Get Soc-Ocv table", "0: plan custom" (a plan); "-" before the first step.
std::string testCaseText(const Recording::Progress& progress);
// "3: constant current 1860 mA until 4350 mV"; "-" before the first step.
std::string stepText(const Recording::Progress& progress);

} // namespace viewer
