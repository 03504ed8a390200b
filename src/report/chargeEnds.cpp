#include "chargeEnds.h"

#include "textFormat.h"

#include <algorithm>

namespace report {

std::vector<Discharge> findDischarges(const std::vector<SmSample>& s, double threshold_mA) {
    std::vector<Discharge> found;
    bool haveCharge = false;
    bool inDischarge = false;
    std::size_t lastCharge = 0;
    Discharge open{};
    for (std::size_t k = 0; k < s.size(); ++k) {
        const double i = s[k].icell_mA;
        if (i > threshold_mA) {
            if (inDischarge)
                found.push_back(open);
            inDischarge = false;
            haveCharge = true;
            lastCharge = k;
        } else if (i < -threshold_mA && haveCharge) {
            // Rests within a discharge (pulse trains) do not end it; only a charge does.
            if (!inDischarge)
                open = Discharge{lastCharge, k, s[k].vcell_mV};
            inDischarge = true;
            open.lastDischarge = k;
            open.lowest_mV = std::min(open.lowest_mV, s[k].vcell_mV);
        }
    }
    if (inDischarge)
        found.push_back(open);
    return found;
}

bool endsAtFull(const std::vector<SmSample>& s, const Discharge& d, const Options& options) {
    return s[d.lastCharge].vcell_mV >= options.fullVoltage_mV;
}

FullPoint firstFullPoint(const std::vector<SmSample>& s, const Options& options) {
    const std::vector<Discharge> discharges = findDischarges(s, options.currentThreshold_mA);
    for (const Discharge& d : discharges)
        if (endsAtFull(s, d, options))
            return {fullSampleOf(d), {}};
    if (discharges.empty())
        return {{}, "no discharge follows a charge"};
    return {{},
            "the first charge ends at " + fixed(s[discharges.front().lastCharge].vcell_mV, 1) +
                " mV (full needs " + fixed(options.fullVoltage_mV, 0) + " mV or more)"};
}

} // namespace report
