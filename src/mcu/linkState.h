#pragma once
// The MCU link's state as the GUI thread and the worker share it: the link's phase, its port
// name, its generation, the replay rows and the close hand-over. Qt-free; every
// operation is one step under one lock.
//
// Generation: every openComPort, replay start and close begins a new generation. A request
// carries the generation it was made in, and the worker's results for an older generation
// (an open, a receive failure, a replay row, a frame) are void. This gives the link's
// guarantees: an open request and its receive enable arrive together; a receive failure
// caused by a close or re-open is never reported and never clears the enable of a newer
// request; a replay start's rows, re-open and flag take effect together.
//
// Close hand-over: the worker owns the port. A close from the GUI thread un-names the link,
// wakes the worker and waits until the worker has closed the port, which it does at its next
// check point (its waits end on the wake-up at once). A close in the worker thread, or while
// no worker runs, closes directly.
//
// The link's phase (LinkPhase) and its changes; the GUI thread's requests but holdReplay
// begin a new generation, the worker's results (openDone, receiveFailed) do not:
//
//   requestOpen (any phase), requestReplay without rows (named) -> Opening
//   requestReplay with loaded rows (named)                        -> OpeningReplay
//   openDone(ok):     Opening -> Receiving,  OpeningReplay -> Replaying
//   openDone(failed): Opening, OpeningReplay -> Halted
//   receiveFailed:    Opening, OpeningReplay, Receiving, Replaying -> Halted
//   holdReplay:       OpeningReplay -> Opening,  Replaying -> Receiving
//   beginClose:       any named phase -> Idle
//
//   I1. No port is named exactly when the phase is Idle.
//   I2. An open request is pending exactly in Opening and OpeningReplay; such a phase's
//       generation is newer than every open the worker has run, so no result of the worker
//       can be for it before its own open phase ends (openDone).
//   I3. Receive is enabled in Opening, OpeningReplay, Receiving and Replaying; replay rows are
//       taken only in Replaying.
//   I4. A worker result (openDone, receiveFailed, takeReplayRow) for any generation but the
//       current one changes nothing: a Connect made while an earlier open runs is kept.
//   I5. closeServed <= closeRequested <= generation.
#include "replayRecord.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mcu {

enum class LinkPhase {
    Idle,          // no port named
    Opening,       // open requested; receive follows once it succeeds
    OpeningReplay, // the same for a replay whose rows are loaded
    Receiving,     // open; frames are received
    Replaying,     // open; frames are received and the replay rows are sent
    Halted,        // a port is named, but its open or its receive failed
};

// The fields that decide a worker pass, taken together. The three 0/1 flags are the phase
// as the worker's loop reads it: the open request, the receive enable and the replay flag.
struct LinkView {
    std::uint64_t generation = 0;
    LinkPhase phase = LinkPhase::Idle;
    int portOpenFlag = 0;
    int portDataTxRxEnableFlag = 0;
    int mcuDataTxFlag = 0;
    std::string comName; // empty when no port is named (Idle)
};

class LinkState {
public:
    // `wake` ends the worker's current wait (platform::Wakeup::wake).
    explicit LinkState(std::function<void()> wake);

    // --- callers of openComPort, startTransmitMcuData and closeComPort ---

    // openComPort: names the link and sets the open request and the receive enable (and
    // clears the replay flag) as one step. Returns the new generation.
    std::uint64_t requestOpen(const std::string& portName);
    // First step of a replay start: false when receive is not enabled; otherwise the replay
    // flag is cleared, so that a running replay sends nothing more while the file loads.
    bool holdReplay();
    // Last step of a replay start: the rows, the re-open of the link under its current name
    // and (when `loaded`) the replay flag, as one step. Returns the new generation, 0 when no
    // link is named. `taken(generation)`, when given, runs inside that step, before the
    // worker can see the new link: a caller outside the window's thread marks the generation
    // whose notices the window shows there, so the re-open's first notice is never dropped.
    std::uint64_t requestReplay(std::vector<ReplayRecord> rows, bool loaded,
                                const std::function<void(std::uint64_t)>& taken = {});

    struct CloseTicket {
        bool named = false;           // a link was named: the close goes on
        std::uint64_t generation = 0; // the generation that follows the closed link
        bool handOver = false;        // the worker closes the port; awaitClosed() waits for it
    };
    // closeComPort's flag step: receive enable and replay flag cleared; when a link is named
    // it is un-named and its pending open request voided. With `onlyGeneration` (the worker
    // ending its replay) nothing happens unless that link is still the current one, so the
    // worker never closes a link that the GUI thread has just requested.
    CloseTicket beginClose(bool callerIsWorker, std::uint64_t onlyGeneration = 0);
    // Returns once the worker has closed the port for the ticket (or has ended).
    void awaitClosed(const CloseTicket& ticket);

    // Program end: the worker's loop ends at its next check point.
    void requestStop();
    // Returns once the worker has left its loop (call only when a worker was started).
    void awaitWorkerStopped();

    // --- worker thread ---

    void workerStarted();
    // The worker has closed its port and leaves its loop; pending closes are served.
    void workerStopped();
    bool stopping() const;
    LinkView view() const;
    // True when anything that decides a pass differs from `seen`, a close is pending or the
    // worker is to stop.
    bool changedSince(const LinkView& seen) const;
    bool closePending() const;
    // The worker closed its port: every pending close is served.
    void portClosed();
    // The open phase for `generation` has run.
    void openDone(std::uint64_t generation, bool opened);
    // A receive (or record write) failed on the link of `generation`; true when this is to be
    // reported: the link is still the current one and receive was enabled, which is cleared.
    bool receiveFailed(std::uint64_t generation);

    enum class ReplayStep { None, Send, Exhausted };
    // The replay phase of `generation`: the front row (Send), or Exhausted when none is left,
    // or None when no replay runs for that generation.
    ReplayStep takeReplayRow(std::uint64_t generation, ReplayRecord* row);

    // The named port; none while Idle.
    std::optional<std::string> comName() const;
    std::size_t replayRowsLeft() const;

private:
    std::uint64_t reopenLocked(const std::string& portName);
    // Debug builds: the invariants above hold (called under the lock after each change).
    void checkLocked() const;

    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable closed_;

    LinkPhase phase_ = LinkPhase::Idle;
    std::optional<std::string> comName_;
    std::deque<ReplayRecord> batMcuData;
    std::uint64_t generation_ = 0;
    std::uint64_t closeRequested_ = 0; // generation of the last handed-over close
    std::uint64_t closeServed_ = 0;
    bool workerActive_ = false;
    bool workerFinished_ = false;
    bool stopping_ = false;
};

} // namespace mcu
