#pragma once
// ScaledClock: the steady clock run faster by a fixed factor, for runs in accelerated time
// (the runner's --time-scale beside the SMU simulator's --speed). now() counts `factor`
// seconds for every real second from the moment the clock was made; a sleep to a deadline
// lasts (deadline - now) / factor real seconds. Any thread; interrupt() ends every sleep, as
// SteadyClock's does.
#include "clock.h"

namespace common {

class ScaledClock : public Clock {
public:
    // factor > 0; 1 behaves as SteadyClock.
    explicit ScaledClock(double factor);
    double now() override;
    bool sleepUntil(double deadline) override;
    void interrupt() override;
    double factor() const { return factor_; }

private:
    const double factor_;
    SteadyClock steady_;
    const double origin_; // steady seconds when the clock was made
};

} // namespace common
