#pragma once
// Faults the simulated MCU can put into its frame stream, and the byte-level helpers they use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mcusim {

enum class Fault {
    None,
    MidFrame,    // each session starts in the middle of a frame (at word 16)
    OddOffset,   // each session starts at an odd byte offset of a frame (byte 33)
    SyncInFrame, // the fault frame carries the sync word as its word 12
    LostByte,    // the fault frame loses its byte 21
    Garbage,     // five garbage bytes follow the fault frame
    LongFrame,   // the fault frame has 40 words
    HangupAfter, // the line hangs up after the given number of frames
};

std::optional<Fault> faultFromName(const std::string& name);
std::string faultName(Fault fault);

// Big-endian words followed by the sync word 0x5A 0x5A.
std::vector<std::uint8_t> encodeFrame(const std::vector<std::int16_t>& words);

// Where a session that starts with a start fault begins within its first frame.
constexpr std::size_t midFrameOffset = 32;
constexpr std::size_t oddOffset = 33;
constexpr std::size_t syncWordIndex = 12;
constexpr std::size_t lostByteOffset = 21;
constexpr int longFrameWords = 40;
extern const std::vector<std::uint8_t> garbageBytes;

} // namespace mcusim
