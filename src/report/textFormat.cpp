#include "textFormat.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace report {

std::string fixed(double v, int decimals) {
    if (std::isnan(v))
        return "n/a";
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(decimals);
    s << v;
    return s.str();
}

std::string signedFixed(double v, int decimals) {
    const std::string t = fixed(v, decimals);
    return (v >= 0 && !std::isnan(v) ? "+" : "") + t;
}

std::string clockText(double seconds) {
    const bool negative = seconds < 0;
    const long t = std::lround(std::fabs(seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld:%02ld:%02ld", negative ? "-" : "", t / 3600, t / 60 % 60, t % 60);
    return text;
}

std::string durationText(double seconds) {
    return fixed(seconds, seconds < 10 ? 1 : 0) + " s";
}

} // namespace report
