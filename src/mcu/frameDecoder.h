#pragma once
// Turns the byte stream of the MCU link into frames: bytes in, frames out, no I/O. One decoder
// per link; reset() at every open.
//
// A frame is the run of big-endian words before a sync word; a frame of fewer than 32 words
// is filled with zeros, and a sync word that comes first after a frame end is an ordinary
// value (element 0). On top of that:
// - After a reset, everything up to and including the first sync byte pair, searched at every
//   byte offset, is dropped: reading that began mid-frame, exactly at a sync word or at an odd
//   byte offset then starts cleanly with the next frame.
// - A frame that reaches 33 words without a sync word is dropped and counted, and the decoder
//   resynchronises on the next sync byte pair at any byte offset, looking first inside the
//   dropped bytes (a lost byte shifts the pairing, so the true frame end lies there at an odd
//   offset). So a stream without sync words never holds more than 33 words.
#include "mcuFrame.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace mcu {

class FrameDecoder {
public:
    FrameDecoder();

    // A new link: drop everything up to the first sync byte pair; queued frames are dropped.
    void reset();
    void feed(const std::uint8_t* data, std::size_t size);

    bool hasFrame() const { return !ready_.empty(); }
    // The oldest complete frame; only when hasFrame().
    FrameWords takeFrame();
    std::size_t queuedFrames() const { return ready_.size(); }

    // Frames dropped for being longer than 32 words since the last reset.
    std::uint64_t droppedFrames() const { return dropped_; }

private:
    // Bytes of the frame being collected: 33 words, then it is too long.
    static constexpr int maxBytes = 2 * (frameWords + 1);

    void huntByte(std::uint8_t byte);
    void collectByte(std::uint8_t byte);
    void completeFrame();
    void dropLongFrame();

    bool hunting_ = true;
    bool haveLast_ = false; // hunting: a previous byte is known
    std::uint8_t last_ = 0; // hunting: that byte
    std::uint8_t bytes_[maxBytes];
    int count_ = 0; // bytes of the current frame, at most maxBytes
    std::uint64_t dropped_ = 0;
    std::deque<FrameWords> ready_;
};

} // namespace mcu
