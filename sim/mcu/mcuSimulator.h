#pragma once
// The simulated gauge MCU without any I/O: the bytes of its frame stream, frame by frame,
// with the configured fault, and its answer to the replay records it receives. The frame
// values come from a simple cell; once a replay record has arrived, voltage, current and
// temperature follow the latest record (and the cell is driven by the record's current).
#include "cellModel.h"
#include "faults.h"
#include "recordParser.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace mcusim {

struct SimOptions {
    double rate_Hz = 1.0; // frames per second
    long frames = -1;     // frames to send in all; -1: no end
    Fault fault = Fault::None;
    long faultFrame = 2;   // the frame that carries a frame fault (counting from 0)
    long hangupAfter = -1; // HangupAfter: frames before the hang-up
};

// Frames per second that a 115200-baud 8N1 line carries: 11520 bytes/s, 66 bytes a frame.
constexpr double fullLineRate_Hz = 115200.0 / 10.0 / 66.0;

class McuSimulator {
public:
    explicit McuSimulator(SimOptions options);

    // A peer opened the line: the start fault (if any) applies to the next frame.
    void beginSession();
    // The bytes of the next frame, faults applied; empty once `frames` have been sent.
    std::vector<std::uint8_t> nextFrame();
    // The 32 words of the frame most recently returned by nextFrame(), before any fault.
    const std::vector<std::int16_t>& lastWords() const { return lastWords_; }
    long framesSent() const { return framesSent_; }
    bool finished() const { return options_.frames >= 0 && framesSent_ >= options_.frames; }
    bool hangUpDue() const {
        return options_.fault == Fault::HangupAfter && options_.hangupAfter >= 0 &&
               framesSent_ >= options_.hangupAfter;
    }

    // Bytes from the PC; returns the records completed by them.
    std::vector<ReceivedRecord> receive(const std::uint8_t* data, std::size_t size);
    const std::vector<ReceivedRecord>& records() const { return records_; }
    const SimOptions& options() const { return options_; }

    // The 32 values of a frame for counter `counter` from the present cell state.
    std::vector<std::int16_t> frameValues(long counter) const;

    // A cell from outside (the simulated bench): while no replay drives the frames, each
    // frame's words go through the hook before they are sent, so it can put that cell in.
    using FrameHook = std::function<void(std::vector<std::int16_t>& words)>;
    void setFrameHook(FrameHook hook) { frameHook_ = std::move(hook); }

private:
    SimOptions options_;
    CellModel cell_;
    double time_s_ = 0.0;
    double current_mA_ = 0.0;
    double avgVoltage_mV_;
    double avgCurrent_mA_ = 0.0;
    bool startFaultDue_ = false;
    long framesSent_ = 0;
    std::vector<std::int16_t> lastWords_;
    RecordParser parser_;
    std::vector<ReceivedRecord> records_;
    FrameHook frameHook_;
};

} // namespace mcusim
