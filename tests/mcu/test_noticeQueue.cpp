// The worker's notices on their way to the window: order kept, a frame merged only into the
// frame right before it of the same link, events in their place, the receiver told once per empty-to-full turn.
#include "noticeQueue.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

mcu::McuEvent dropped(std::uint64_t count) {
    mcu::McuEvent event;
    event.kind = mcu::McuEvent::Kind::FramesDropped;
    event.count = count;
    return event;
}

mcu::FrameWords frame(int counter) {
    mcu::FrameWords f{};
    f[0] = std::int16_t(counter);
    return f;
}

} // namespace

TEST(NoticeQueue, MergesOnlyNeighbouringFramesOfOneLink) {
    mcu::NoticeQueue queue;
    EXPECT_TRUE(queue.pushFrame(1, frame(1)));
    EXPECT_FALSE(queue.pushFrame(1, frame(2)));
    EXPECT_FALSE(queue.pushEvent(1, dropped(1)));
    EXPECT_FALSE(queue.pushFrame(1, frame(3)));
    EXPECT_FALSE(queue.pushFrame(2, frame(4))); // another link: not merged
    EXPECT_FALSE(queue.pushFrame(2, frame(5)));
    std::vector<mcu::Notice> taken;
    queue.takeAll(taken);
    ASSERT_EQ(taken.size(), 4u);
    EXPECT_EQ(taken[0].frame[0], 2);
    EXPECT_EQ(taken[1].kind, mcu::Notice::Event);
    EXPECT_EQ(taken[1].event.count, 1u);
    EXPECT_EQ(taken[2].frame[0], 3);
    EXPECT_EQ(taken[2].generation, 1u);
    EXPECT_EQ(taken[3].frame[0], 5);
    EXPECT_EQ(queue.framesMerged(), 2u);
    // Empty again: the next push tells the receiver.
    EXPECT_TRUE(queue.pushFrame(2, frame(6)));

    mcu::NoticeQueue every(false);
    every.pushFrame(1, frame(1));
    every.pushFrame(1, frame(2));
    every.takeAll(taken);
    EXPECT_EQ(taken.size(), 2u);
}

// A worker thread pushes while the receiver takes: frames only ever move forward, events keep
// their order, and the last frame the receiver sees is the newest.
TEST(NoticeQueue, TheReceiverEndsWithTheNewestFrameAndEveryText) {
    mcu::NoticeQueue queue;
    constexpr int frames = 20000;
    std::thread worker([&] {
        for (int k = 1; k <= frames; ++k) {
            queue.pushFrame(1, frame(k));
            if (k % 1000 == 0)
                queue.pushEvent(1, dropped(std::uint64_t(k)));
        }
    });
    std::vector<mcu::Notice> taken;
    int lastText = 0, lastFrame = 0;
    auto look = [&] {
        queue.takeAll(taken);
        for (const mcu::Notice& n : taken) {
            if (n.kind == mcu::Notice::Event) {
                EXPECT_EQ(int(n.event.count), lastText + 1000);
                lastText = int(n.event.count);
            } else {
                EXPECT_GT(n.frame[0], lastFrame);
                lastFrame = n.frame[0];
            }
        }
    };
    // The receiver races the worker on purpose (the stress is the test), yielding each turn.
    while (lastText < frames) {
        look();
        std::this_thread::yield();
    }
    worker.join();
    look();
    EXPECT_EQ(lastFrame, frames);
}
