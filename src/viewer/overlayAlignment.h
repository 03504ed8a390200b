#pragma once
// Where a compared record is drawn over the one shown: moved in time so that its start meets
// the shown record's start, or its full point the shown record's full point. A record without
// a full point, aligned at full, is not drawn at all (never quietly at its start). Qt-free.
#include "compareRecord.h"

#include <optional>
#include <string>

namespace viewer {

enum class CompareAlignment { Start, Full };

// "start", "full point".
const char* alignmentName(CompareAlignment alignment);

// A record's start: its first SmData sample (the test's first row), or its first McuData
// row when it has no SmData; none for an empty record.
std::optional<double> recordStart_ms(const Recording& recording);

// The shift (ms, added to the compared record's times) or, when there is none, why.
struct OverlayShift {
    std::optional<double> shift_ms;
    std::string why;
    // The shown record lacks what the alignment needs (it may come as rows arrive).
    bool waitsForShown = false;
};
OverlayShift alignOverlay(const Recording& shown, const CompareRecord& compared,
                          CompareAlignment alignment);

} // namespace viewer
