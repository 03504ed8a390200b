#include "seriesCsv.h"

#include "stepTable.h"
#include "testState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace viewer {

namespace {

std::string timeText(double ms) {
    const double whole = std::floor(ms / 1000.0) * 1000.0;
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", int(std::lround(ms - whole)) % 1000);
    return localTimeText(whole) + fraction;
}

} // namespace

std::size_t writeSeriesCsv(const Recording& recording, const std::array<bool, seriesCount>& shown,
                           double from_ms, double to_ms, std::ostream& out) {
    std::vector<int> columns;
    for (int s = 0; s < seriesCount; ++s)
        if (shown[std::size_t(s)])
            columns.push_back(s);
    out << "Time,Unix time (ms)";
    for (int s : columns)
        out << ',' << csvField(seriesInfos[std::size_t(s)].name);
    out << '\n';
    const bool wantSm = std::any_of(columns.begin(), columns.end(), [](int s) {
        return seriesInfos[std::size_t(s)].source == Source::Sm;
    });
    const bool wantMcu = std::any_of(columns.begin(), columns.end(), [](int s) {
        return seriesInfos[std::size_t(s)].source == Source::Mcu;
    });
    const auto& sm = recording.times(Source::Sm);
    const auto& mcu = recording.times(Source::Mcu);
    const auto firstAt = [from_ms](const std::vector<double>& t) {
        return std::size_t(std::lower_bound(t.begin(), t.end(), from_ms) - t.begin());
    };
    std::size_t i = wantSm ? firstAt(sm) : sm.size();
    std::size_t j = wantMcu ? firstAt(mcu) : mcu.size();
    std::size_t lines = 0;
    std::string line;
    for (;;) {
        const double ts = i < sm.size() ? sm[i] : INFINITY;
        const double tm = j < mcu.size() ? mcu[j] : INFINITY;
        const double t = std::min(ts, tm);
        if (!(t <= to_ms))
            break;
        const bool takeSm = ts == t, takeMcu = tm == t;
        line = timeText(t) + ',' + shortestNumber(t);
        for (int s : columns) {
            line += ',';
            const bool ofSm = seriesInfos[std::size_t(s)].source == Source::Sm;
            if (ofSm ? takeSm : takeMcu)
                line += shortestNumber(recording.values(s)[ofSm ? i : j]);
        }
        out << line << '\n';
        ++lines;
        i += takeSm;
        j += takeMcu;
    }
    return lines;
}

} // namespace viewer
