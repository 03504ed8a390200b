#pragma once
// The circuit parameter extraction: a record of current pulses and rests gives, per pulse, the
// total resistance under the pulse and the OCV, SOC and charge used at the end of the
// following rest.
#include "logReadings.h"
#include "number.h"

#include <cstdint>
#include <string>
#include <vector>

namespace conversion {

// One row of outPutData. The first row, for the start of the record, holds the whole numbers
// 0, SocStart and 0; every later value is a double.
struct ResultRow {
    Number sumRes; // total resistance in ohm
    Number ocv;    // V
    Number soc;    // fraction of 1
    Number quse;   // A*s, negative when charge was drawn from the cell
};

enum class ExtractionOutcome {
    Analysed,
    NoStartIndex,          // no sample discharges by more than 2 mA
    FirstSampleDischarges, // no sample before the first discharge sample
    QmaxZero,              // the charge total is 0, so the SOC is undefined
};

struct Extraction {
    ExtractionOutcome outcome = ExtractionOutcome::Analysed;
    std::vector<ResultRow> outPutData;
    double Qmax = 0.0; // A*s from the start index to the last sample
    std::int64_t SocStart = 0;
    // A relaxation check found no sample beyond its threshold, or a pulse ended too close to
    // the end of the record for its reference sample: later pulses were not analysed.
    bool endedEarly = false;
};

// Runs the pulse/rest analysis over the readings (mV and mA).
Extraction extractCircuitParams(const LogReadings& log);

// The status text of an outcome other than Analysed.
std::string outcomeText(ExtractionOutcome outcome);

} // namespace conversion
