#include "displayPace.h"

namespace mcu {

DisplayPace::Clock::duration DisplayPace::wait(Clock::time_point now) const {
    if (!lastShown_ || now - *lastShown_ >= interval_)
        return Clock::duration::zero();
    return *lastShown_ + interval_ - now;
}

} // namespace mcu
