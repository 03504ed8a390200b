#pragma once
// When the window shows the MCU link's next frame. A Qt widget repaint costs the GUI thread
// far more than a frame costs the worker, so at the full line rate (about 175 frames a second)
// the window shows at most one frame per interval, always the newest (the notice queue merges
// the rest; every frame is still logged and journaled). The first frame after a quiet
// interval shows at once, and no frame waits longer than one interval for its successor, or
// itself, to show. Qt-free; the time is the caller's, so that tests run it on a simulated
// clock. The GUI thread alone uses it.
#include <chrono>
#include <optional>

namespace mcu {

class DisplayPace {
public:
    using Clock = std::chrono::steady_clock;
    // Ten frames a second: a value changes on screen within 100 ms of its frame.
    static constexpr std::chrono::milliseconds defaultInterval{100};

    explicit DisplayPace(std::chrono::milliseconds interval = defaultInterval)
        : interval_(interval) {}

    // How much longer a frame waiting at `now` must wait; zero when it may show now.
    Clock::duration wait(Clock::time_point now) const;
    // A frame was shown at `now`.
    void shown(Clock::time_point now) { lastShown_ = now; }
    std::chrono::milliseconds interval() const { return interval_; }

private:
    std::chrono::milliseconds interval_;
    std::optional<Clock::time_point> lastShown_;
};

} // namespace mcu
