// The state the GUI thread and the MCU link worker share, with real threads (run under
// ThreadSanitizer too): requests arrive whole, stale results are void, the close hand-over.
#include "linkState.h"
#include "mcuLogStore.h"
#include "wakeup.h"
#include "workbook.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using mcu::LinkState;
using mcu::LinkView;
using mcu::ReplayRecord;

TEST(LinkState, OpenCloseAndTheirFlags) {
    int wakes = 0;
    LinkState state([&] { ++wakes; });
    const std::uint64_t g = state.requestOpen("COM3");
    LinkView v = state.view();
    EXPECT_EQ(v.generation, g);
    EXPECT_EQ(v.comName, "COM3");
    EXPECT_EQ(v.portOpenFlag, 1);
    EXPECT_EQ(v.portDataTxRxEnableFlag, 1);
    EXPECT_EQ(v.mcuDataTxFlag, 0);
    EXPECT_EQ(wakes, 1);

    // A close before the open phase ran voids the request: the link goes idle.
    const LinkState::CloseTicket t = state.beginClose(false);
    EXPECT_TRUE(t.named);
    EXPECT_FALSE(t.handOver); // no worker runs
    v = state.view();
    EXPECT_EQ(v.phase, mcu::LinkPhase::Idle);
    EXPECT_EQ(state.comName(), std::nullopt);
    EXPECT_EQ(v.portOpenFlag, 0);
    EXPECT_EQ(v.portDataTxRxEnableFlag, 0);
    EXPECT_GT(v.generation, g);
    // The worker's late results for the closed link change nothing.
    state.openDone(g, false);
    EXPECT_FALSE(state.receiveFailed(g));
    // Closing again: nothing is named.
    EXPECT_FALSE(state.beginClose(false).named);
}

TEST(LinkState, AStaleFailureNeverClearsTheEnableOfANewRequest) {
    LinkState state([] {});
    const std::uint64_t first = state.requestOpen("COM3");
    state.openDone(first, true);
    const std::uint64_t second = state.requestOpen("COM4"); // Connect while receiving
    EXPECT_FALSE(state.receiveFailed(first));
    EXPECT_EQ(state.view().portDataTxRxEnableFlag, 1);
    state.openDone(second, true);
    EXPECT_TRUE(state.receiveFailed(second));
    EXPECT_FALSE(state.receiveFailed(second)); // reported once
    EXPECT_EQ(state.view().portDataTxRxEnableFlag, 0);
    EXPECT_EQ(state.view().phase, mcu::LinkPhase::Halted);
    EXPECT_EQ(state.comName(), "COM4"); // halted keeps the name
}

// Connect on another port while the worker still opens the first: the end of that older open,
// whether it succeeded or failed, must leave the new request pending for the worker's next pass.
TEST(LinkState, AConnectDuringAnEarlierOpenIsKept) {
    for (const bool earlierOpened : {true, false}) {
        SCOPED_TRACE(earlierOpened ? "earlier open succeeded" : "earlier open failed");
        LinkState state([] {});
        const std::uint64_t first = state.requestOpen("COM3");
        const LinkView running = state.view(); // the worker's open phase for COM3 begins
        const std::uint64_t second = state.requestOpen("COM4");
        state.openDone(running.generation, earlierOpened);
        const LinkView next = state.view();
        EXPECT_EQ(next.generation, second);
        EXPECT_NE(next.generation, first);
        EXPECT_EQ(next.phase, mcu::LinkPhase::Opening);
        EXPECT_EQ(next.portOpenFlag, 1);
        EXPECT_EQ(next.portDataTxRxEnableFlag, 1);
        EXPECT_EQ(next.comName, "COM4");
        EXPECT_TRUE(state.changedSince(running));
    }
}

TEST(LinkState, AReplayStartIsOneStep) {
    LinkState state([] {});
    EXPECT_FALSE(state.holdReplay()); // no link receiving
    const std::uint64_t g = state.requestOpen("COM3");
    state.openDone(g, true);
    ASSERT_TRUE(state.holdReplay());
    const std::uint64_t r = state.requestReplay({{1, 2, 3}, {4, 5, 6}}, true);
    EXPECT_GT(r, g);
    LinkView v = state.view();
    EXPECT_EQ(v.portOpenFlag, 1);
    EXPECT_EQ(v.mcuDataTxFlag, 1);
    EXPECT_EQ(v.comName, "COM3");
    ReplayRecord row;
    // Not for the old link, and only once the request's own open phase ran.
    EXPECT_EQ(state.takeReplayRow(g, &row), LinkState::ReplayStep::None);
    state.openDone(r, true);
    ASSERT_EQ(state.takeReplayRow(r, &row), LinkState::ReplayStep::Send);
    EXPECT_EQ(row, (ReplayRecord{1, 2, 3}));
    ASSERT_EQ(state.takeReplayRow(r, &row), LinkState::ReplayStep::Send);
    EXPECT_EQ(state.takeReplayRow(r, &row), LinkState::ReplayStep::Exhausted);
    // A failed load re-opens the link without a replay.
    ASSERT_TRUE(state.holdReplay());
    const std::uint64_t failed = state.requestReplay({}, false);
    EXPECT_EQ(state.view().mcuDataTxFlag, 0);
    state.openDone(failed, true);
    EXPECT_EQ(state.takeReplayRow(failed, &row), LinkState::ReplayStep::None);
}

// A replay started from another thread marks its generation before the worker is woken.
TEST(LinkState, AReplayStartTellsItsGenerationBeforeTheWake) {
    std::vector<std::string> order;
    LinkState state([&] { order.push_back("wake"); });
    const std::uint64_t g = state.requestOpen("COM3");
    state.openDone(g, true);
    ASSERT_TRUE(state.holdReplay());
    order.clear();
    std::uint64_t told = 0;
    const std::uint64_t r = state.requestReplay({{1, 2, 3}}, true, [&](std::uint64_t generation) {
        told = generation;
        order.push_back("taken");
    });
    EXPECT_EQ(told, r);
    EXPECT_EQ(order, (std::vector<std::string>{"taken", "wake"}));
}

TEST(LinkState, TheWorkersCloseLeavesALinkTheGuiJustRequested) {
    LinkState state([] {});
    const std::uint64_t replayLink = state.requestOpen("COM3");
    const std::uint64_t newer = state.requestOpen("COM4");
    EXPECT_FALSE(state.beginClose(true, replayLink).named);
    EXPECT_EQ(state.view().generation, newer);
    EXPECT_EQ(state.view().portDataTxRxEnableFlag, 1);
    EXPECT_TRUE(state.beginClose(true, newer).named);
}

namespace {

// A worker that plays the loop's part with the state only: it opens (a flag stands for the
// port), sends replay rows and serves closes, waiting on a Wakeup like the real one.
struct FakeWorker {
    platform::Wakeup waker;
    LinkState state{[this] { waker.wake(); }};
    std::atomic<bool> portOpen{false};
    std::uint64_t openGeneration = 0;
    std::mutex sentMutex;
    std::vector<std::pair<std::uint64_t, ReplayRecord>> sent; // (generation opened, row)
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            state.workerStarted();
            while (!state.stopping()) {
                if (state.closePending()) {
                    portOpen = false;
                    openGeneration = 0;
                    state.portClosed();
                }
                LinkView v = state.view();
                if (v.portOpenFlag == 1) {
                    portOpen = true;
                    openGeneration = v.generation;
                    state.openDone(v.generation, true);
                    continue;
                }
                if (v.portDataTxRxEnableFlag == 1 && v.mcuDataTxFlag == 1 &&
                    openGeneration == v.generation) {
                    ReplayRecord row;
                    if (state.takeReplayRow(v.generation, &row) == LinkState::ReplayStep::Send) {
                        std::lock_guard<std::mutex> lock(sentMutex);
                        sent.emplace_back(openGeneration, row);
                        continue;
                    }
                }
                bool woken = false;
                waker.wait(-1, std::chrono::milliseconds(-1), &woken);
                waker.drain();
            }
            portOpen = false;
            state.workerStopped();
        });
    }
    void stop() {
        state.requestStop();
        thread.join();
    }
};

} // namespace

// Many replay starts while the worker runs: every row goes out on the link opened for its
// own file, never on the link before it.
TEST(LinkState, ReplayRowsNeverReachAnOlderLink) {
    FakeWorker w;
    w.start();
    std::map<std::uint64_t, int> fileOfGeneration;
    w.state.requestOpen("COM3");
    for (int file = 1; file <= 300; ++file) {
        while (!w.state.holdReplay())
            std::this_thread::yield();
        std::vector<ReplayRecord> rows(5, ReplayRecord{std::int16_t(file), 0, 0});
        fileOfGeneration[w.state.requestReplay(rows, true)] = file;
        // Now and then let the replay get going before the next start cuts it off.
        if (file % 10 == 0 || file == 300)
            while (w.state.replayRowsLeft() == 5)
                std::this_thread::yield();
    }
    while (w.state.replayRowsLeft() > 0)
        std::this_thread::yield();
    w.stop();
    ASSERT_FALSE(w.sent.empty());
    for (const auto& [generation, row] : w.sent) {
        ASSERT_TRUE(fileOfGeneration.count(generation)) << generation;
        EXPECT_EQ(row.vcell_mV, fileOfGeneration[generation]);
    }
}

// closeComPort's hand-over: each close returns only after the worker closed the port.
TEST(LinkState, EveryHandedOverCloseFindsThePortClosed) {
    FakeWorker w;
    w.start();
    for (int i = 0; i < 500; ++i) {
        w.state.requestOpen("COM3");
        if (i % 3 == 0)
            while (!w.portOpen)
                std::this_thread::yield();
        const LinkState::CloseTicket t = w.state.beginClose(false);
        ASSERT_TRUE(t.named);
        if (t.handOver)
            w.state.awaitClosed(t);
        EXPECT_FALSE(w.portOpen) << i;
    }
    w.stop();
    // With the worker gone a close does not wait.
    w.state.requestOpen("COM3");
    const LinkState::CloseTicket t = w.state.beginClose(false);
    EXPECT_FALSE(t.handOver);
}

// The worker appends rows while the GUI thread saves and the next open starts a fresh log:
// every row the store accepted is in exactly one place, a file or the current log.
TEST(McuLogStore, ConcurrentAppendsAndSavesLoseNoAcceptedRow) {
    QTemporaryDir dir;
    mcu::McuLogStore store([] { return std::string("2021-06-30-09-05"); });
    std::atomic<std::uint64_t> generation{1};
    std::atomic<bool> done{false};
    std::atomic<long> accepted{0};
    store.excelInit(1);
    std::thread worker([&] {
        mcu::FrameWords f{};
        while (!done) {
            if (store.append(generation.load(), f))
                ++accepted;
        }
    });
    long inFiles = 0;
    for (int round = 0; round < 4; ++round) {
        while (store.rowCount() < 200)
            std::this_thread::yield();
        const auto result = store.saveClosedLog(dir.path().toStdString());
        ASSERT_TRUE(result.error.empty()) << result.error;
        ASSERT_EQ(result.written.size(), 1u);
        inFiles += workbook::readSheet(result.written[0], "Sheet", {1}).lastRow() - 1;
        // The next link's open phase.
        generation = std::uint64_t(round + 2);
        store.excelInit(generation);
    }
    done = true;
    worker.join();
    EXPECT_GE(inFiles, 4 * 200);
    EXPECT_EQ(accepted.load(), inFiles + long(store.rowCount()));
}
