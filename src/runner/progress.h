#pragma once
// The runner's progress: what a test is doing now, as one line, and when a line is due. On a
// terminal one line is redrawn in place (at most once a second, and at each new step); into a
// file or pipe one plain line goes out per step and per minute, so a CI log stays short. Pure
// formatting, Qt-free; the runner's main thread calls it with its own clock's times.
#include <optional>
#include <string>

namespace runner {

struct McuFigures {
    double nomSoc_pct = 0, cusSoc_pct = 0, smoothSoc_pct = 0;
};

struct Progress {
    int step = 0;  // 1-based; 0 before the first step
    int steps = 0; // of the test; 0 unknown
    std::string description;
    double stepTime_s = 0;
    double testTime_s = 0;
    std::optional<double> vcell_mV, icell_mA;
    std::optional<McuFigures> mcu; // while the MCU link is up
};

// "12:34" below an hour, "27:04:05" from it on; negative times read as 0.
std::string durationText(double seconds);
// "step 3/16 rest 1200 s, output off | step 0:10 test 1:02:03 | 3987.2 mV -930.0 mA |
// NomSOC 71.3 % CusSOC 70.9 % SmoothSOC 71 %"; `width` > 0 cuts it to that many bytes (the
// description gives way first).
std::string progressText(const Progress& p, int width = 0);

class ProgressPace {
public:
    explicit ProgressPace(bool terminal) : terminal_(terminal) {}
    // Whether a line is due at `now_s` (real seconds) for `step`; notes it as printed.
    bool due(double now_s, int step);
    bool terminal() const { return terminal_; }

private:
    bool terminal_;
    double last_s_ = 0;
    bool printed_ = false;
    int step_ = -1;
};

} // namespace runner
