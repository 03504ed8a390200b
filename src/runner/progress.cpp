#include "progress.h"

#include <cmath>
#include <cstdio>

namespace runner {

namespace {
std::string fixed(double value, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

constexpr double terminalInterval_s = 1.0;
constexpr double plainInterval_s = 60.0;
} // namespace

std::string durationText(double seconds) {
    const long long total = seconds > 0 ? (long long)std::floor(seconds) : 0;
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
    return text;
}

std::string progressText(const Progress& p, int width) {
    std::string head = "step " + std::to_string(p.step) + "/" + (p.steps > 0 ? std::to_string(p.steps) : "?");
    std::string tail = " | step " + durationText(p.stepTime_s) + " test " + durationText(p.testTime_s);
    if (p.vcell_mV && p.icell_mA)
        tail += " | " + fixed(*p.vcell_mV, 1) + " mV " + fixed(*p.icell_mA, 1) + " mA";
    if (p.mcu)
        tail += " | NomSOC " + fixed(p.mcu->nomSoc_pct, 1) + " % CusSOC " + fixed(p.mcu->cusSoc_pct, 1) +
                " % SmoothSOC " + fixed(p.mcu->smoothSoc_pct, 0) + " %";
    std::string description = p.description.empty() ? std::string() : " " + p.description;
    if (width > 0) {
        const std::size_t room = std::size_t(width);
        const std::size_t fixedPart = head.size() + tail.size();
        if (fixedPart + description.size() > room) {
            // The description gives way first, with a mark that it was cut.
            if (fixedPart + 4 < room)
                description = description.substr(0, room - fixedPart - 1) + "~";
            else
                description.clear();
        }
        std::string line = head + description + tail;
        return line.size() > room ? line.substr(0, room) : line;
    }
    return head + description + tail;
}

bool ProgressPace::due(double now_s, int step) {
    const double interval = terminal_ ? terminalInterval_s : plainInterval_s;
    const bool newStep = step != step_;
    if (!newStep && printed_ && now_s - last_s_ < interval)
        return false;
    printed_ = true;
    step_ = step;
    last_s_ = now_s;
    return true;
}

} // namespace runner
