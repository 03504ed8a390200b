#pragma once
// Where the SMU's record charges and discharges, by the report's rule: a sample charges above
// the current threshold and discharges below its negative; a discharge is the run of
// discharging samples after a charge, rests within it (pulse trains) included, up to the next
// charge. Full is where a charge that ends at full voltage stops: the sample after its last
// charging one. The report's cycles and the viewer's compare alignment both find full here.
// Pure C++, reentrant.
#include "gaugeReport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace report {

// One discharge after a charge: the last charging sample, the last discharging sample, and
// the lowest voltage on the way (indices into the samples).
struct Discharge {
    std::size_t lastCharge;
    std::size_t lastDischarge;
    double lowest_mV;
};

std::vector<Discharge> findDischarges(const std::vector<SmSample>& samples, double threshold_mA);

// Whether the charge before `d` ended at full (its last charging sample at the full voltage).
bool endsAtFull(const std::vector<SmSample>& samples, const Discharge& d, const Options& options);

// The sample at full after the charge before `d`: the first one after its last charging one.
inline std::size_t fullSampleOf(const Discharge& d) {
    return d.lastCharge + 1;
}

// The record's first full point: the index of its sample, or none with the reason in words.
struct FullPoint {
    std::optional<std::size_t> sample;
    std::string why;
};
FullPoint firstFullPoint(const std::vector<SmSample>& samples, const Options& options = {});

} // namespace report
