#include "logInput.h"

#include "framePlacement.h"

#include <algorithm>

namespace loginput {

using report::McuLog;
using report::McuSample;
using report::TimeBase;

std::string placeFrames(McuLog& log) {
    std::vector<int> counters(log.samples.size());
    for (std::size_t k = 0; k < counters.size(); ++k)
        counters[k] = log.samples[k].counter;
    const report::FramePlacement p = report::placeByCounter(counters);
    if (!p.counted || (p.copies == 0 && p.outOfOrder == 0))
        return {};
    // The rows' times are slots in the order logged; the frames take them in frame order.
    std::vector<McuSample> samples;
    std::vector<double> wall;
    samples.reserve(p.order.size());
    const bool clock = log.timeBase != TimeBase::Nominal;
    const bool walls = log.wallClock_s.size() == log.samples.size();
    std::vector<std::size_t> slots = p.order;
    std::sort(slots.begin(), slots.end());
    const double firstSequence = log.samples.empty() ? 0 : log.samples.front().time_s;
    for (std::size_t i = 0; i < p.order.size(); ++i) {
        McuSample s = log.samples[p.order[i]];
        s.time_s = clock ? log.samples[slots[i]].time_s : firstSequence + double(p.frame[p.order[i]]);
        samples.push_back(s);
        if (walls)
            wall.push_back(log.wallClock_s[slots[i]]);
    }
    log.samples = std::move(samples);
    if (walls)
        log.wallClock_s = std::move(wall);
    std::string text;
    if (p.copies > 0)
        text = std::to_string(p.copies) + (p.copies == 1 ? " repeated frame" : " repeated frames") + " dropped";
    if (p.outOfOrder > 0)
        text += (text.empty() ? "" : ", ") + std::to_string(p.outOfOrder) +
                (p.outOfOrder == 1 ? " frame" : " frames") + " out of order put in place";
    return text + " by their Counter";
}

} // namespace loginput
