// The MCU frame decoder gives the same frames, and counts the same dropped frames, whether
// the link's bytes come all at once, one by one, or in chunks of any sizes, and whether
// frames are taken as they complete or at the end. A reset decoder is a fresh one.
#include "frameDecoder.h"
#include "fuzzInput.h"

#include <vector>

namespace {

struct Decoded {
    std::vector<mcu::FrameWords> frames;
    std::uint64_t dropped = 0;
    bool operator==(const Decoded& o) const { return frames == o.frames && dropped == o.dropped; }
};

void take(mcu::FrameDecoder& decoder, Decoded* out) {
    while (decoder.hasFrame())
        out->frames.push_back(decoder.takeFrame());
    out->dropped = decoder.droppedFrames();
}

Decoded whole(const std::uint8_t* data, std::size_t size) {
    mcu::FrameDecoder decoder;
    Decoded out;
    decoder.feed(data, size);
    take(decoder, &out);
    return out;
}

Decoded byteByByte(const std::uint8_t* data, std::size_t size) {
    mcu::FrameDecoder decoder;
    Decoded out;
    for (std::size_t i = 0; i < size; ++i) {
        decoder.feed(data + i, 1);
        take(decoder, &out);
    }
    take(decoder, &out);
    return out;
}

// Chunk sizes from 0 to 99 bytes drawn from a generator seeded by the input, so that the
// cuts fall everywhere a read on the port could end; frames are taken after odd chunks only.
Decoded inChunks(const std::uint8_t* data, std::size_t size, mcu::FrameDecoder& decoder) {
    std::uint64_t state = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < size; ++i)
        state = (state ^ data[i]) * 0x100000001b3u;
    Decoded out;
    std::size_t at = 0;
    for (int chunk = 0; at < size; ++chunk) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::size_t n = std::min<std::size_t>(size - at, (state >> 33) % 100);
        decoder.feed(data + at, n);
        at += n;
        if (chunk % 2 == 1)
            take(decoder, &out);
    }
    take(decoder, &out);
    return out;
}

std::size_t syncPairs(const std::uint8_t* data, std::size_t size) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == mcu::syncByte && data[i + 1] == mcu::syncByte)
            ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Decoded a = whole(data, size);
    fuzz::check(a == byteByByte(data, size), "byte-by-byte feeding gives other frames");

    mcu::FrameDecoder fresh;
    fuzz::check(a == inChunks(data, size, fresh), "chunked feeding gives other frames");

    // A decoder that saw other bytes and frames before its reset decodes as a fresh one.
    mcu::FrameDecoder reused;
    const std::uint8_t before[] = {0x5A, 0x5A, 0x01, 0x02, 0x5A, 0x5A, 0x03};
    reused.feed(before, sizeof before);
    reused.reset();
    fuzz::check(a == inChunks(data, size, reused), "a reset decoder is not a fresh one");

    // Every frame ends at a sync pair. The first dropped frame follows a sync pair and takes
    // 66 bytes; one found again inside those bytes starts at least 3 bytes later.
    fuzz::check(a.frames.size() <= syncPairs(data, size), "more frames than sync words");
    fuzz::check(a.dropped == 0 || 68 + 3 * (a.dropped - 1) <= size,
                "more dropped frames than the bytes can hold");
    return 0;
}
