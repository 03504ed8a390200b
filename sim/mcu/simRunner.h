#pragma once
// Runs a McuSimulator on the master side of a pseudo-terminal: sends its frames at its rate
// against steady-clock deadlines, reads the replay records the PC sends, and ends on stop()
// or when the simulator's hang-up is due.
//
// Sessions: with peer detection the stream runs only while a peer holds the terminal open
// (the master reports POLLHUP while nobody does), and each new peer starts a session, so a
// start fault hits every Connect. Without it (the terminal's far end is held open elsewhere,
// as in tests) a session begins when startSession() is called.
#include "mcuSimulator.h"
#include "wakeup.h"

#include <atomic>
#include <functional>

namespace mcusim {

class SimRunner {
public:
    enum class End { Stopped, HungUp };

    SimRunner(McuSimulator& simulator, int masterFd, bool detectPeer);

    // Called in the runner's thread for every record received.
    void onRecord(std::function<void(const ReceivedRecord&)> callback) {
        onRecord_ = std::move(callback);
    }

    End run();
    // Any thread.
    void stop();
    void startSession();
    long framesSent() const { return framesSent_.load(); }
    long recordsReceived() const { return recordsReceived_.load(); }

private:
    bool sendFrame();
    bool readInput();

    McuSimulator& sim_;
    int fd_;
    bool detectPeer_;
    platform::Wakeup waker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> sessionRequested_{false};
    std::atomic<long> framesSent_{0};
    std::atomic<long> recordsReceived_{0};
    std::function<void(const ReceivedRecord&)> onRecord_;
};

} // namespace mcusim
