#include "redrawPace.h"

#include <algorithm>

namespace viewer {

void RedrawPace::arrived(double now_ms) {
    if (!waitingSince_ms_)
        waitingSince_ms_ = now_ms;
}

void RedrawPace::drawn(double now_ms) {
    drawn_ms_ = now_ms;
    waitingSince_ms_.reset();
}

std::optional<double> RedrawPace::dueAt(double interval_ms) const {
    if (!waitingSince_ms_)
        return std::nullopt;
    if (!drawn_ms_)
        return *waitingSince_ms_;
    return std::max(*drawn_ms_ + interval_ms, *waitingSince_ms_);
}

} // namespace viewer
