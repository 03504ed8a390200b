#include "frameDecoder.h"

namespace mcu {

namespace {
std::int16_t wordAt(const std::uint8_t* p) {
    return std::int16_t(std::uint16_t(p[0] << 8 | p[1]));
}
} // namespace

FrameDecoder::FrameDecoder() {
    reset();
}

void FrameDecoder::reset() {
    hunting_ = true;
    haveLast_ = false;
    count_ = 0;
    dropped_ = 0;
    ready_.clear();
}

void FrameDecoder::feed(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        if (hunting_)
            huntByte(data[i]);
        else
            collectByte(data[i]);
    }
}

FrameWords FrameDecoder::takeFrame() {
    FrameWords frame = ready_.front();
    ready_.pop_front();
    return frame;
}

void FrameDecoder::huntByte(std::uint8_t byte) {
    if (haveLast_ && last_ == syncByte && byte == syncByte) {
        hunting_ = false;
        haveLast_ = false;
        count_ = 0;
        return;
    }
    last_ = byte;
    haveLast_ = true;
}

void FrameDecoder::collectByte(std::uint8_t byte) {
    bytes_[count_++] = byte;
    if (count_ % 2 != 0)
        return;
    // A sync word ends the frame unless it is the frame's first word.
    if (count_ > 2 && std::uint16_t(wordAt(bytes_ + count_ - 2)) == syncWord) {
        count_ -= 2;
        completeFrame();
        return;
    }
    if (count_ == maxBytes)
        dropLongFrame();
}

void FrameDecoder::completeFrame() {
    FrameWords frame{};
    for (int w = 0; w < count_ / 2; ++w)
        frame[std::size_t(w)] = wordAt(bytes_ + 2 * w);
    ready_.push_back(frame);
    count_ = 0;
}

void FrameDecoder::dropLongFrame() {
    ++dropped_;
    // Sync pairs at even offsets were taken as words (a first word 0x5A5A is a value); a pair
    // at an odd offset is a frame end that a lost or extra byte moved out of step.
    for (int p = 1; p + 1 < maxBytes; p += 2) {
        if (bytes_[p] == syncByte && bytes_[p + 1] == syncByte) {
            const int restStart = p + 2;
            const int restCount = maxBytes - restStart;
            std::uint8_t rest[maxBytes];
            for (int i = 0; i < restCount; ++i)
                rest[i] = bytes_[restStart + i];
            count_ = 0;
            // Fewer bytes than a long frame: this cannot come back here.
            for (int i = 0; i < restCount; ++i)
                collectByte(rest[i]);
            return;
        }
    }
    hunting_ = true;
    last_ = bytes_[maxBytes - 1];
    haveLast_ = true;
    count_ = 0;
}

} // namespace mcu
