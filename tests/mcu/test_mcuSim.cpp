// The simulated MCU's core: its frames, its faults, its answer to replay records.
#include "cellModel.h"
#include "faults.h"
#include "mcuSimulator.h"
#include "recordParser.h"
#include "replayRecord.h"

#include <gtest/gtest.h>

using namespace mcusim;

namespace {
std::int16_t wordAt(const std::vector<std::uint8_t>& b, std::size_t index) {
    return std::int16_t(std::uint16_t(b[2 * index] << 8 | b[2 * index + 1]));
}
} // namespace

TEST(McuSimulator, SendsPlausibleFramesWithACounter) {
    McuSimulator sim({});
    for (long k = 0; k < 120; ++k) {
        const auto bytes = sim.nextFrame();
        ASSERT_EQ(bytes.size(), 66u);
        EXPECT_EQ(bytes[64], 0x5A);
        EXPECT_EQ(bytes[65], 0x5A);
        const auto& w = sim.lastWords();
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(wordAt(bytes, i), w[i]);
        EXPECT_EQ(w[0], k);
        EXPECT_GT(w[1], 3000);
        EXPECT_LT(w[1], 4300);
        EXPECT_TRUE(w[2] == -500 || w[2] == -1500) << w[2];
        EXPECT_GE(w[6], 0);
        EXPECT_LE(w[6], 1000);
        EXPECT_EQ(w[9], 985);
        EXPECT_EQ(w[10], 3100);
        for (std::int16_t v : w)
            EXPECT_NE(std::uint16_t(v), 0x5A5Au);
    }
    // Two minutes of discharge at 1 Hz: the state of charge has gone down.
    McuSimulator fresh({});
    fresh.nextFrame();
    EXPECT_LT(sim.lastWords()[6], fresh.lastWords()[6]);
    EXPECT_LT(sim.lastWords()[20], 0); // DeltaCap
}

TEST(McuSimulator, FramesEndAfterTheGivenCountAndTheHangUpComesAfterItsCount) {
    SimOptions o;
    o.frames = 3;
    McuSimulator sim(o);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(sim.nextFrame().empty());
    EXPECT_TRUE(sim.finished());
    EXPECT_TRUE(sim.nextFrame().empty());

    SimOptions h;
    h.fault = Fault::HangupAfter;
    h.hangupAfter = 2;
    McuSimulator hang(h);
    hang.nextFrame();
    EXPECT_FALSE(hang.hangUpDue());
    hang.nextFrame();
    EXPECT_TRUE(hang.hangUpDue());
}

TEST(McuSimulator, EachFaultShapesItsFrame) {
    struct Case {
        Fault fault;
        long frame;       // the frame that shows it
        std::size_t size; // its byte count
    };
    const Case cases[] = {
        {Fault::MidFrame, 0, 66 - midFrameOffset},
        {Fault::OddOffset, 0, 66 - oddOffset},
        {Fault::SyncInFrame, 2, 66},
        {Fault::LostByte, 2, 65},
        {Fault::Garbage, 2, 66 + garbageBytes.size()},
        {Fault::LongFrame, 2, 2 * longFrameWords + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(faultName(c.fault));
        SimOptions o;
        o.fault = c.fault;
        o.faultFrame = 2;
        McuSimulator sim(o);
        sim.beginSession();
        for (long k = 0; k < 5; ++k) {
            const auto bytes = sim.nextFrame();
            if (k == c.frame) {
                EXPECT_EQ(bytes.size(), c.size);
                if (c.fault == Fault::SyncInFrame) {
                    EXPECT_EQ(std::uint16_t(wordAt(bytes, syncWordIndex)), 0x5A5Au);
                }
                if (c.fault == Fault::MidFrame || c.fault == Fault::OddOffset) {
                    const auto whole = encodeFrame(sim.lastWords());
                    EXPECT_TRUE(
                        std::equal(bytes.begin(), bytes.end(), whole.end() - long(bytes.size())));
                }
            } else {
                EXPECT_EQ(bytes.size(), 66u) << "frame " << k;
            }
        }
        // A start fault comes back with every session, a frame fault does not.
        sim.beginSession();
        const bool startFault = c.fault == Fault::MidFrame || c.fault == Fault::OddOffset;
        EXPECT_EQ(sim.nextFrame().size(), startFault ? c.size : 66u);
    }
    EXPECT_EQ(faultFromName("lost-byte"), Fault::LostByte);
    EXPECT_FALSE(faultFromName("bad"));
}

TEST(McuSimulator, FramesFollowTheReplayRecords) {
    McuSimulator sim({});
    sim.nextFrame();
    const auto a = mcu::encodeReplayRecord({3700, -500, 25});
    const auto b = mcu::encodeReplayRecord({4100, 1200, -5});
    std::vector<std::uint8_t> bytes = {0x5A, 0x13}; // noise before the first record
    bytes.insert(bytes.end(), a.begin(), a.end());
    bytes.insert(bytes.end(), b.begin(), b.begin() + 3);
    EXPECT_EQ(sim.receive(bytes.data(), bytes.size()).size(), 1u);
    sim.nextFrame();
    EXPECT_EQ(sim.lastWords()[1], 3700);
    EXPECT_EQ(sim.lastWords()[2], -500);
    EXPECT_EQ(sim.lastWords()[5], 25);
    EXPECT_EQ(sim.lastWords()[27], 1); // records seen
    const auto done = sim.receive(b.data() + 3, 4);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].vcell_mV, 4100);
    EXPECT_EQ(done[0].icell_mA, 1200);
    EXPECT_EQ(done[0].tcell_C, -5);
    EXPECT_EQ(done[0].framesSentBefore, 2);
    sim.nextFrame();
    EXPECT_EQ(sim.lastWords()[1], 4100);
    EXPECT_EQ(sim.lastWords()[26], 1); // charging
    ASSERT_EQ(sim.records().size(), 2u);
    EXPECT_EQ(sim.records()[0].bytes, a);
}

TEST(CellModel, DischargeLowersChargeAndVoltage) {
    CellModel cell(3100.0, 0.8);
    const double ocv = cell.ocv_mV();
    EXPECT_LT(cell.terminal_mV(-1000), ocv);
    EXPECT_GT(cell.terminal_mV(1000), ocv);
    cell.step(3600.0, -310.0); // 310 mAh out
    EXPECT_NEAR(cell.soc(), 0.7, 1e-9);
    EXPECT_LT(cell.ocv_mV(), ocv);
    EXPECT_NEAR(cell.deltaCharge_mAh(), -310.0, 1e-9);
    EXPECT_EQ(loadCurrent_mA(5.0), -1500.0);
    EXPECT_EQ(loadCurrent_mA(30.0), -500.0);
}
