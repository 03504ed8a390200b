// The frame decoder on byte streams: the frame rules, the start of a link, bad frames.
#include "frameDecoder.h"
#include "mcuDataList.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <vector>

using mcu::FrameDecoder;
using mcu::FrameWords;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes syncPair = {0x5A, 0x5A};

Bytes frameBytes(const std::vector<int>& words) {
    Bytes b;
    for (int w : words) {
        b.push_back(std::uint8_t(std::uint16_t(w) >> 8));
        b.push_back(std::uint8_t(std::uint16_t(w) & 0xFF));
    }
    b.insert(b.end(), syncPair.begin(), syncPair.end());
    return b;
}

// A 32-word frame whose words are counter, counter + 1, ... (never a sync word).
std::vector<int> numbered(int counter) {
    std::vector<int> w;
    for (int i = 0; i < 32; ++i)
        w.push_back(counter * 100 + i);
    return w;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<FrameWords> decodeAll(FrameDecoder& d, const Bytes& bytes) {
    d.feed(bytes.data(), bytes.size());
    std::vector<FrameWords> out;
    while (d.hasFrame())
        out.push_back(d.takeFrame());
    return out;
}

FrameWords filled(std::vector<int> words) {
    FrameWords f{};
    for (std::size_t i = 0; i < words.size(); ++i)
        f[i] = std::int16_t(words[i]);
    return f;
}

} // namespace

TEST(FrameDecoder, ShortFrameIsFilledAndValuesAreSigned) {
    FrameDecoder d;
    // The leading sync pair is where a fresh link starts reading.
    const auto frames = decodeAll(
        d, cat({syncPair, {0x00, 0x07, 0x0E, 0x42, 0x5A, 0x5A}, frameBytes({-1, -32768, 32767})}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], filled({7, 3650}));
    EXPECT_EQ(frames[1], filled({-1, -32768, 32767}));
    EXPECT_EQ(d.droppedFrames(), 0u);
}

TEST(FrameDecoder, DataListHasIntegersAndTenths) {
    FrameWords f = filled({7, 3650});
    f[6] = 951;
    f[9] = 1000;
    f[21] = -5;
    const QVariantList list = mcu::dataList(f);
    ASSERT_EQ(list.size(), 32);
    for (int i = 0; i < 32; ++i) {
        const bool scaled = (i >= 6 && i <= 9) || i == 16 || i == 17 || i == 21 || i == 22;
        EXPECT_EQ(list[i].type(), scaled ? QVariant::Double : QVariant::Int) << i;
    }
    EXPECT_EQ(list[0].toInt(), 7);
    EXPECT_EQ(list[1].toInt(), 3650);
    EXPECT_DOUBLE_EQ(list[6].toDouble(), 95.1);
    EXPECT_DOUBLE_EQ(list[9].toDouble(), 100.0);
    EXPECT_DOUBLE_EQ(list[21].toDouble(), -0.5);
    EXPECT_DOUBLE_EQ(list[16].toDouble(), 0.0);
}

// Where reading begins: every case yields the whole frames that follow, never a partial one.
TEST(FrameDecoder, StartOfLinkDropsUpToTheFirstSyncPair) {
    const Bytes f0 = frameBytes(numbered(0));
    const Bytes f1 = frameBytes(numbered(1));
    const Bytes f2 = frameBytes(numbered(2));
    struct Case {
        const char* name;
        Bytes stream;
    };
    const Case cases[] = {
        {"mid-frame", cat({Bytes(f0.begin() + 32, f0.end()), f1, f2})},
        {"at a sync word", cat({Bytes(f0.end() - 2, f0.end()), f1, f2})},
        {"odd offset", cat({Bytes(f0.begin() + 33, f0.end()), f1, f2})},
        {"odd offset just before the syncPair", cat({Bytes(f0.end() - 3, f0.end()), f1, f2})},
    };
    for (const Case& c : cases) {
        FrameDecoder d;
        const auto frames = decodeAll(d, c.stream);
        ASSERT_EQ(frames.size(), 2u) << c.name;
        EXPECT_EQ(frames[0], filled(numbered(1))) << c.name;
        EXPECT_EQ(frames[1], filled(numbered(2))) << c.name;
        EXPECT_EQ(d.droppedFrames(), 0u) << c.name;
    }
}

TEST(FrameDecoder, SyncWordFirstIsAValueAndInsideEndsTheFrameEarly) {
    std::vector<int> first = numbered(1);
    first[0] = 0x5A5A;
    std::vector<int> inside = numbered(2);
    inside[12] = 0x5A5A;
    FrameDecoder d;
    const auto frames = decodeAll(d, cat({syncPair, frameBytes(first), frameBytes(inside)}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], filled(first));
    EXPECT_EQ(frames[0][0], 23130);
    // Words 0..11, filled; then words 13..31 as a frame of their own, filled.
    EXPECT_EQ(frames[1], filled(std::vector<int>(inside.begin(), inside.begin() + 12)));
    EXPECT_EQ(frames[2], filled(std::vector<int>(inside.begin() + 13, inside.end())));
    EXPECT_EQ(d.droppedFrames(), 0u);
}

// Damaged frames are dropped and counted; the frames around them come through.
TEST(FrameDecoder, BadFramesAreDroppedAndTheStreamResynchronises) {
    std::vector<int> longFrame = numbered(2);
    for (int i = 0; i < 8; ++i)
        longFrame.push_back(7000 + i);
    Bytes lost = frameBytes(numbered(2));
    lost.erase(lost.begin() + 21);
    const Bytes garbage = {0x13, 0x5A, 0xA5, 0x00, 0xFF};
    struct Case {
        const char* name;
        Bytes damaged;                // between frame 1 and frame 3
        std::vector<int> expectedIds; // frame numbers that come through
    };
    const Case cases[] = {
        {"long frame", frameBytes(longFrame), {1, 3, 4}},
        {"lost byte", lost, {1, 3, 4}},
        // The garbage shifts frame 2 out of step; it is lost, frame 3 is whole.
        {"garbage", cat({garbage, frameBytes(numbered(2))}), {1, 3, 4}},
        {"one extra word", cat({Bytes{0x01, 0x02}, frameBytes(numbered(2))}), {1, 3, 4}},
    };
    for (const Case& c : cases) {
        FrameDecoder d;
        const auto frames = decodeAll(d, cat({syncPair, frameBytes(numbered(1)), c.damaged,
                                              frameBytes(numbered(3)), frameBytes(numbered(4))}));
        ASSERT_EQ(frames.size(), c.expectedIds.size()) << c.name;
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i], filled(numbered(c.expectedIds[i]))) << c.name << " frame " << i;
        EXPECT_EQ(d.droppedFrames(), 1u) << c.name;
    }
}

TEST(FrameDecoder, AStreamWithoutSyncPairsYieldsNothingAndStaysBounded) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 0x59); // never 0x5A
    Bytes noise(66 * 1000);
    for (auto& b : noise)
        b = std::uint8_t(byte(rng));
    FrameDecoder d;
    const auto frames = decodeAll(d, cat({syncPair, noise}));
    EXPECT_TRUE(frames.empty());
    // The first 33 words make a dropped frame; then the decoder hunts byte by byte, holding
    // one byte, until a sync pair comes.
    EXPECT_EQ(d.droppedFrames(), 1u);
    // And it recovers on the next sync pair.
    EXPECT_EQ(decodeAll(d, cat({syncPair, frameBytes(numbered(5))})).size(), 1u);
}

TEST(FrameDecoder, ChunkingDoesNotMatter) {
    Bytes lost = frameBytes(numbered(3));
    lost.erase(lost.begin() + 9);
    const Bytes stream =
        cat({Bytes{0x11, 0x5A, 0x00}, syncPair, frameBytes(numbered(1)), frameBytes(numbered(2)),
             lost, frameBytes(numbered(4)), frameBytes(numbered(5))});
    FrameDecoder whole;
    const auto expected = decodeAll(whole, stream);
    ASSERT_EQ(expected.size(), 4u);
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 65u}) {
        FrameDecoder d;
        std::vector<FrameWords> got;
        for (std::size_t i = 0; i < stream.size(); i += chunk) {
            const std::size_t n = std::min(chunk, stream.size() - i);
            d.feed(stream.data() + i, n);
            while (d.hasFrame())
                got.push_back(d.takeFrame());
        }
        EXPECT_EQ(got, expected) << "chunk " << chunk;
        EXPECT_EQ(d.droppedFrames(), whole.droppedFrames());
    }
}

TEST(FrameDecoder, ResetStartsOverAndDropsQueuedFrames) {
    FrameDecoder d;
    const Bytes two = cat({syncPair, frameBytes(numbered(1)), frameBytes(numbered(2))});
    d.feed(two.data(), two.size());
    EXPECT_EQ(d.queuedFrames(), 2u);
    d.reset();
    EXPECT_FALSE(d.hasFrame());
    // After the reset the first frame's bytes are before the first sync pair: dropped.
    EXPECT_EQ(decodeAll(d, cat({frameBytes(numbered(3)), frameBytes(numbered(4))})).size(), 1u);
}
