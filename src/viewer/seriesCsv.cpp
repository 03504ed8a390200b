#include "seriesCsv.h"

#include "stepTable.h"
#include "testState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace viewer {

namespace {

// One log's rows on the CSV's time line: its times (plus shift) and where the next row is.
struct TimeLine {
    const std::vector<double>* times;
    double shift_ms;
    std::size_t next;
    double at() const { return next < times->size() ? (*times)[next] + shift_ms : INFINITY; }
};

struct Column {
    std::size_t line; // index into the time lines
    const std::vector<double>* values;
};

} // namespace

std::size_t writeSeriesCsv(const Recording& recording, const std::array<bool, seriesCount>& shown,
                           double from_ms, double to_ms, std::ostream& out,
                           const CsvOverlay* overlay) {
    std::vector<TimeLine> lines;
    std::vector<Column> columns;
    out << "Time,Unix time (ms)";
    // Each source's time line is taken only when one of its series is shown.
    const auto add = [&](const Recording& rec, const std::array<bool, seriesCount>& on,
                         double shift_ms, const auto& heading) {
        std::array<std::size_t, 2> lineOf{SIZE_MAX, SIZE_MAX};
        for (int s = 0; s < seriesCount; ++s) {
            if (!on[std::size_t(s)])
                continue;
            const Source source = seriesInfos[std::size_t(s)].source;
            std::size_t& line = lineOf[std::size_t(source)];
            if (line == SIZE_MAX) {
                const auto& t = rec.times(source);
                line = lines.size();
                lines.push_back({&t, shift_ms,
                                 std::size_t(std::lower_bound(t.begin(), t.end(), from_ms - shift_ms) -
                                             t.begin())});
            }
            columns.push_back({line, &rec.values(s)});
            out << ',' << csvField(heading(s));
        }
    };
    add(recording, shown, 0.0, [](int s) { return std::string(seriesInfos[std::size_t(s)].name); });
    if (overlay && overlay->recording)
        add(*overlay->recording, overlay->shown, overlay->shift_ms,
            [overlay](int s) { return overlay->headings[std::size_t(s)]; });
    out << '\n';
    std::size_t written = 0;
    std::vector<bool> taken(lines.size());
    std::string text;
    for (;;) {
        double t = INFINITY;
        for (const TimeLine& l : lines)
            t = std::min(t, l.at());
        if (!(t <= to_ms))
            break;
        for (std::size_t k = 0; k < lines.size(); ++k)
            taken[k] = lines[k].at() == t;
        text = localTimeText_ms(t) + ',' + shortestNumber(t);
        for (const Column& c : columns) {
            text += ',';
            if (taken[c.line])
                text += shortestNumber((*c.values)[lines[c.line].next]);
        }
        out << text << '\n';
        ++written;
        for (std::size_t k = 0; k < lines.size(); ++k)
            lines[k].next += taken[k];
    }
    return written;
}

} // namespace viewer
